#include "link/fuzz/ScriptedBus.h"

#include "link/C_thrrcv.h"
#include "link/HidTransport.h"

namespace scriptedbus {
namespace {

Bus* Attached = nullptr;

}  // namespace

void Attach(Bus* bus) { Attached = bus; }

}  // namespace scriptedbus

using scriptedbus::Attached;

// ---- the door of the link ----

C_ThrRcv* ReceiveThread = nullptr;

int UsbOpen(int, int* error)
{
    if (Attached) return Attached->Open(error);
    *error = HID_ERR_NOT_CONNECTED;
    return 0;
}

int UsbClose(uint16_t, void*) { return 1; }

int UsbSend(const uint8_t* message, uint16_t length, int* error)
{
    if (Attached) return Attached->Send(message, length, error);
    *error = HID_ERR_NOT_CONNECTED;
    return 0;
}

int UsbPoll(int* error)
{
    *error = 0;
    return Attached ? Attached->Poll(error) : 0;
}

int UsbFetch(uint8_t* message, uint16_t* length, int* error)
{
    *length = 0;
    if (Attached) return Attached->Fetch(message, length, error);
    *error = HID_ERR_NO_REPORT;
    return 0;
}

// No receive thread: the bus delivers its reports as its clock runs.
C_ThrRcv::C_ThrRcv(bool) {}
C_ThrRcv::~C_ThrRcv() = default;
void C_ThrRcv::Resume() { started_ = true; }
void C_ThrRcv::Terminate() { started_ = false; }
void C_ThrRcv::Execute() {}

// The transport's wait for activity, as the link's transactions call it (its mangled name:
// HidWaitForActivity(int)).
extern "C" void __wrap__Z18HidWaitForActivityi(int milliseconds)
{
    if (Attached) Attached->WaitForActivity(milliseconds);
}
