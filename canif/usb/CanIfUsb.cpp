// canif_usb: the common CAN interface over the USB CAN adapter, through the adapter's vendor
// library (its stand-in libqz_usbcan.so). The object table, mailboxes and receive dispatch are the
// shared core's; reception happens only inside CANRcvReady and the drain, on the caller's thread.

#include <cstring>

#include "CanIfApi.h"
#include "ObjectTable.h"
#include "UsbCan.h"

namespace {

// Status bits that stop CANRcvReady before it reads, and that make CANSndReady false.
constexpr uint32_t kReceiveStop = 0xE35A;
constexpr uint32_t kSendStop = 0x2290;
// A failing adapter that never reports an empty queue must not hold the caller: one call makes
// at most this many reads.
constexpr int kMaxReadsPerCall = 512;

canif::ObjectTable g_table;

// Reads and discards what the adapter's receive queue holds.
void Drain()
{
    for (int i = 0; i < kMaxReadsPerCall; ++i) {
        if (UsbCanStatus() & USBCAN_QUEUE_EMPTY) return;
        UsbCanFrame scratch{};
        UsbCanRead(&scratch);
    }
}

}  // namespace

extern "C" {

uint8_t CANOpenDevice(int16_t baudIndex, int16_t, uint16_t)
{
    if (baudIndex < 0 || baudIndex > 8) return 0;
    canif::ResetObjects(g_table);
    return UsbCanInit(canif::BusTimingOfIndex(baudIndex), 0) == 0 ? 1 : 0;
}

uint32_t CANCloseDevice(void) { return UsbCanClose(); }

void CANReset(void) { Drain(); }

void CANFlushRcvAll(void) { Drain(); }

// An empty receive queue is no error: the caller would end every transfer at its first poll.
uint32_t CANError(void) { return UsbCanStatus() & ~uint32_t{USBCAN_QUEUE_EMPTY}; }

uint8_t CANOverrun(void) { return canif::TakeOverrun(g_table) ? 1 : 0; }

void CANSetGlobalMsk(uint16_t mask) { g_table.globalMask = mask; }

void CANSetDiagMsk(uint16_t mask) { g_table.diagMask = mask; }

uint8_t CANOpenSndObj(int16_t* handle, uint16_t, uint8_t, uint32_t)
{
    *handle = 0;
    g_table.objects[0].flags = canif::kObjSend;
    return 1;
}

uint8_t CANOpenRcvObj(int16_t* handle, uint16_t identifier, CAN_MSG_FIFO* fifo, uint32_t, uint8_t useObject0, uint8_t)
{
    return canif::OpenReceiveObject(g_table, handle, identifier, fifo, useObject0) ? 1 : 0;
}

void CANCloseObj(int16_t handle) { canif::CloseObject(g_table, handle); }

uint8_t CANSndReady(int16_t) { return (UsbCanStatus() & kSendStop) == 0 ? 1 : 0; }

uint8_t CANWrMsg(int16_t, const uint8_t* data, uint8_t length, uint16_t identifier)
{
    if (length > 8) return 0;
    UsbCanFrame f{};
    f.id = identifier;
    f.type = 0;
    f.length = length;
    std::memcpy(f.data, data, length);
    return UsbCanWrite(&f) == 0 ? 1 : 0;
}

// The vendor library's read of an empty queue waits a few milliseconds for a frame: a caller that
// asks again and again for an answer is woken by the answer, and FALSE comes only after that wait.
uint8_t CANRcvReady(int16_t handle)
{
    if (!canif::ValidHandle(handle) || (UsbCanStatus() & kReceiveStop)) return 0;
    for (int i = 0; i < kMaxReadsPerCall; ++i) {
        UsbCanFrame f{};
        const uint32_t status = UsbCanRead(&f);
        if (status & USBCAN_QUEUE_EMPTY) break;
        if (status != 0 || f.type != 0) continue;
        const uint8_t length = f.length > 8 ? 8 : f.length;
        const int taken =
            canif::DeliverFrame(g_table, static_cast<uint16_t>(f.id), length, f.data, canif::FifoDelivery::Drop);
        if (taken >= 0 && taken == handle) return 1;
    }
    return 0;
}

void CANRdMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags)
{
    canif::ReadMailbox(g_table, handle, data, length, identifier, flags);
}

}  // extern "C"
