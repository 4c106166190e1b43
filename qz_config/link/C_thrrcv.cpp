/*
 * Forwards the link's open, close, send, fetch and poll calls to the HID transport, and runs that
 * transport's receive loop on a thread which UsbClose stops through ReceiveThread.
 */
#include "link/C_thrrcv.h"

#include <pthread.h>

#include "link/HidTransport.h"

C_ThrRcv* ReceiveThread = nullptr;

int UsbOpen(int, int* error) { return HidFindAndOpen(error); }

int UsbClose(uint16_t, void*)
{
    if (ReceiveThread) ReceiveThread->Terminate();
    HidClose();
    HidDiscardInput();
    return 1;
}

int UsbSend(const uint8_t* message, uint16_t length, int* error) { return HidSend(message, length, error); }

int UsbFetch(uint8_t* message, uint16_t* length, int* error) { return HidFetch(message, length, error); }

int UsbPoll(int* error) { return HidPoll(error); }

C_ThrRcv::C_ThrRcv(bool CreateSuspended)
{
    if (!CreateSuspended) Resume();
}

C_ThrRcv::~C_ThrRcv()
{
    Terminate();
    if (ReceiveThread == this) ReceiveThread = nullptr;
}

void C_ThrRcv::Resume()
{
    if (started_) return;
    started_ = true;
    stop_ = false;
    thread_ = std::thread([this] { Execute(); });
}

void C_ThrRcv::Terminate()
{
    if (!thread_.joinable()) return;
    // The flag must be set before the wake-up: a loop woken first could find it still false, wait
    // again and keep join blocked.
    stop_ = true;
    HidWakeReceiveLoop();
    thread_.join();
}

void C_ThrRcv::Execute()
{
    pthread_setname_np(pthread_self(), "C_ThrRcv");
    HidReceiveLoop(stop_);
}
