// canif_nt: the common CAN interface over the parallel-port CAN dongle, every operation one
// device-control call to the dongle's driver CANPLXNT (reached through the driver manager). The
// driver keeps the objects, masks and received frames; this library keeps the device connection,
// one mailbox per handle, the error and overrun bytes the driver reports, and the last error.

#include <algorithm>
#include <cstring>
#include <vector>

#include "CanIfApi.h"
#include "ByteOrder.h"
#include "CanTypes.h"
#include "DriverDevice.h"
#include "MsgFifo.h"

namespace {

constexpr const char* kDeviceName = "CANPLXNT";
constexpr int16_t kSendHandle = 15;
constexpr uint8_t kFlagReceive = 2;

// Where LastErrorCode came from.
enum : uint16_t { kSourceSystem = 0, kSourceDriver = 1, kSourceInterface = 2 };

constexpr size_t kRequestSize = 16;
constexpr size_t kReplySize = 8;
constexpr size_t kMessageSize = 22;

struct Entry {
    CAN_MSG_FIFO* fifo;
    uint8_t flags;
    uint32_t token;  // the number the driver knows this object's FIFO by; 0 = none
};

qzplatform::DriverDevice g_device;
uint8_t g_open = 0;
uint8_t g_deviceNumber = 0;
Entry g_objects[canif::kObjects];
CAN_MSG_DRV g_mailboxes[canif::kObjects];
uint8_t g_pending[canif::kObjects];
uint8_t g_errorByte = 0;
uint8_t g_overrunFlag = 0;
uint32_t g_lastErrorCode = 0;
uint16_t g_lastErrorSource = 0;
uint32_t g_lastToken = 0;

using qzplatform::GetU16;
using qzplatform::GetU32;
using qzplatform::PutU16;

void SetLastError(uint32_t code, uint16_t source)
{
    g_lastErrorCode = code;
    g_lastErrorSource = source;
}

// One device-control call of a function; false when the call failed (the last error then says why).
bool DriverCall(uint32_t function, const void* input, uint32_t inputLength, void* output, uint32_t outputLength,
                uint32_t* returned = nullptr)
{
    uint8_t scratch[3] = {};
    if (!input) {
        input = scratch;
        inputLength = sizeof scratch;
    }
    if (!output) {
        output = scratch;
        outputLength = sizeof scratch;
    }
    const uint32_t method = function == 13 ? 2 : 0;  // 13 writes straight into the caller's FIFO
    const uint32_t code = 0xC0020000u | (function << 2) | method;
    const uint32_t failure = g_device.Control(code, input, inputLength, output, outputLength, returned);
    if (failure == 0) return true;
    if (failure & qzplatform::kDriverCodeBit)
        SetLastError(failure & 0xFF, kSourceDriver);
    else
        SetLastError(failure, kSourceSystem);
    return false;
}

// A request with its reply; true when the call succeeded with status 0.
bool RequestCall(uint32_t function, const uint8_t (&request)[kRequestSize], uint8_t (&reply)[kReplySize])
{
    std::memset(reply, 0, sizeof reply);
    if (!DriverCall(function, request, sizeof request, reply, sizeof reply)) return false;
    const uint16_t status = GetU16(reply);
    if (status == 0) return true;
    SetLastError(status, kSourceInterface);
    return false;
}

void DecodeStatus(uint16_t word)
{
    if (word >> 8)
        g_overrunFlag = static_cast<uint8_t>(word >> 8);
    else if (word & 0xFF)
        g_errorByte = static_cast<uint8_t>(word);
}

// A message call for a handle; the reply's status word is decoded. False when the call failed.
bool MessageCall(uint32_t function, int16_t handle, uint8_t (&message)[kMessageSize])
{
    PutU16(message + 4, static_cast<uint16_t>(handle));
    message[6] = g_deviceNumber;
    if (!DriverCall(function, message, sizeof message, message, sizeof message)) return false;
    DecodeStatus(GetU16(message + 8));
    return true;
}

bool Valid(int16_t handle) { return canif::ValidHandle(handle); }

// Hands out a mailbox: at most 8 data bytes, as on the bus; a longer length field counts as 8.
void HandOut(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags)
{
    const CAN_MSG_DRV& box = g_mailboxes[handle];
    uint8_t n = static_cast<uint8_t>(box.lengthAndId >> 12);
    if (n > 8) n = 8;
    std::memcpy(data, box.data, n);
    *length = n;
    *identifier = box.lengthAndId & 0x7FF;
    *flags = box.flags;
}

// The masks live in the driver; its reply is not examined.
void SetMask(uint32_t function, uint16_t mask)
{
    uint8_t request[kRequestSize] = {};
    uint8_t reply[kReplySize];
    request[2] = g_deviceNumber;
    PutU16(request + 4, mask);
    DriverCall(function, request, sizeof request, reply, sizeof reply);
}

uint32_t NextToken()
{
    if (++g_lastToken == 0) ++g_lastToken;
    return g_lastToken;
}

}  // namespace

extern "C" {

uint8_t CANOpenDevice(int16_t baudIndex, int16_t second, uint16_t third)
{
    if (g_open) return 0;
    if (const int err = g_device.Open(kDeviceName); err != 0) {
        SetLastError(static_cast<uint32_t>(err), kSourceSystem);
        return 0;
    }
    uint8_t request[kRequestSize] = {};
    uint8_t reply[kReplySize];
    PutU16(request + 4, static_cast<uint16_t>(baudIndex));
    PutU16(request + 6, static_cast<uint16_t>(second));
    PutU16(request + 8, third);
    if (!RequestCall(1, request, reply)) {
        g_device.Close();  // the next open starts afresh
        return 0;
    }
    g_deviceNumber = reply[4];
    for (Entry& e : g_objects) e = Entry{};
    g_open = 1;
    return 1;
}

uint32_t CANCloseDevice(void)
{
    if (!g_open) return 0;
    uint8_t request[kRequestSize] = {};
    uint8_t reply[kReplySize];
    request[2] = g_deviceNumber;
    if (!RequestCall(4, request, reply)) return 0;
    g_device.Close();
    g_open = 0;
    return 1;
}

void CANSetGlobalMsk(uint16_t mask) { SetMask(2, mask); }

void CANSetDiagMsk(uint16_t mask) { SetMask(3, mask); }

uint8_t CANOpenSndObj(int16_t* handle, uint16_t, uint8_t, uint32_t)
{
    *handle = kSendHandle;
    return 1;
}

uint8_t CANOpenRcvObj(int16_t* handle, uint16_t identifier, CAN_MSG_FIFO* fifo, uint32_t mustBeZero, uint8_t useObject0,
                      uint8_t sixth)
{
    *handle = 0;
    if (mustBeZero != 0) {
        SetLastError(6, kSourceInterface);
        return 0;
    }
    // The FIFO's address means nothing to the driver's process: it knows the FIFO by a token.
    const uint32_t token = fifo ? NextToken() : 0;
    uint8_t request[kRequestSize] = {};
    uint8_t reply[kReplySize];
    request[2] = g_deviceNumber;
    PutU16(request + 4, identifier);
    for (int i = 0; i < 4; ++i) request[8 + i] = static_cast<uint8_t>(token >> (8 * i));
    request[12] = useObject0;
    request[13] = sixth;
    if (!RequestCall(6, request, reply)) return 0;
    const int16_t given = static_cast<int16_t>(GetU16(reply + 2));
    if (given < 0 || given >= kSendHandle) {
        // Not a receive handle of the table: give the object back to the driver.
        uint8_t close[kRequestSize] = {};
        PutU16(close, static_cast<uint16_t>(given));
        close[2] = g_deviceNumber;
        DriverCall(7, close, sizeof close, reply, sizeof reply);
        SetLastError(static_cast<uint16_t>(given), kSourceInterface);
        return 0;
    }
    g_objects[given] = Entry{fifo, kFlagReceive, token};
    g_pending[given] = 0;
    *handle = given;
    return 1;
}

void CANCloseObj(int16_t handle)
{
    if (!Valid(handle) || g_objects[handle].flags == 0) return;
    uint8_t request[kRequestSize] = {};
    uint8_t reply[kReplySize];
    PutU16(request, static_cast<uint16_t>(handle));
    request[2] = g_deviceNumber;
    DriverCall(7, request, sizeof request, reply, sizeof reply);
    g_objects[handle] = Entry{};
    g_pending[handle] = 0;
}

uint8_t CANSndReady(int16_t handle)
{
    if (!Valid(handle)) return 0;
    uint8_t message[kMessageSize] = {};
    return MessageCall(8, handle, message) && message[2] != 0 ? 1 : 0;
}

uint8_t CANWrMsg(int16_t handle, const uint8_t* data, uint8_t length, uint16_t identifier)
{
    // A length above 8 would run into the identifier bits and past the record's data.
    if (handle != kSendHandle || length > 8) return 0;
    uint8_t message[kMessageSize] = {};
    PutU16(message + 12, static_cast<uint16_t>((identifier & 0x7FF) | (length << 12)));
    std::memcpy(message + 14, data, length);
    return MessageCall(9, handle, message) && message[2] != 0 ? 1 : 0;
}

uint8_t CANRcvReady(int16_t handle)
{
    if (!Valid(handle)) return 0;
    uint8_t message[kMessageSize] = {};
    if (!MessageCall(11, handle, message)) return 0;
    if (message[2] == 0) return 0;
    std::memcpy(&g_mailboxes[handle], message + 10, sizeof(CAN_MSG_DRV));
    g_pending[handle] = 1;
    return 1;
}

void CANRdMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags)
{
    if (!Valid(handle)) return;
    if (!g_pending[handle]) {
        *length = 0;
        return;
    }
    HandOut(handle, data, length, identifier, flags);
    g_pending[handle] = 0;
}

void CANReset(void) { DriverCall(14, nullptr, 0, nullptr, 0); }

void CANRdStatus(void)
{
    uint8_t message[kMessageSize] = {};
    message[6] = g_deviceNumber;
    if (DriverCall(15, message, sizeof message, message, sizeof message)) DecodeStatus(GetU16(message + 8));
}

void CANFlushRcvBuf(int16_t handle)
{
    if (!Valid(handle) || !(g_objects[handle].flags & kFlagReceive)) return;
    g_pending[handle] = 0;
    uint8_t message[kMessageSize] = {};
    PutU16(message + 4, static_cast<uint16_t>(handle));
    DriverCall(16, message, sizeof message, message, sizeof message);
}

void CANFlushRcvAll(void)
{
    std::memset(g_pending, 0, sizeof g_pending);
    uint8_t request[kRequestSize] = {};
    uint8_t reply[kReplySize];
    request[2] = g_deviceNumber;
    DriverCall(17, request, sizeof request, reply, sizeof reply);
}

uint32_t CANError(void)
{
    const uint8_t e = g_errorByte;
    g_errorByte = 0;
    return e;
}

uint8_t CANOverrun(void)
{
    if (!g_overrunFlag) return 0;
    g_overrunFlag = 0;
    return 1;
}

uint8_t CANRdPort(uint8_t reg)
{
    uint8_t value = 0;
    return DriverCall(12, &reg, 1, &value, 1) ? value : 0;
}

uint32_t GetLastErrorX(uint16_t* source)
{
    *source = g_lastErrorSource;
    const uint32_t code = g_lastErrorCode;
    g_lastErrorCode = 0;
    return code;
}

uint8_t CANOpenMsgFifo(CAN_MSG_FIFO** fifo, uint16_t capacity, uint8_t allocate)
{
    return canif::OpenMsgFifo(fifo, capacity, allocate) ? 1 : 0;
}

void CANCloseMsgFifo(CAN_MSG_FIFO* fifo) { canif::CloseMsgFifo(fifo); }

void CANClearMsgFifo(int16_t handle)
{
    if (Valid(handle) && g_objects[handle].fifo) canif::FifoClear(g_objects[handle].fifo);
}

uint8_t CANMsgInFifo(int16_t handle, uint8_t* overflow)
{
    *overflow = 0;
    if (!Valid(handle) || !g_objects[handle].fifo) return 0;
    CAN_MSG_FIFO* fifo = g_objects[handle].fifo;
    if (canif::FifoNotEmpty(fifo)) {
        if (fifo->state & 0x02) *overflow = 1;
        fifo->state &= static_cast<uint16_t>(~0x0202);
        return 1;
    }
    fifo->writeIndex = 0;
    fifo->readIndex = 0;
    // The driver answers into a buffer of the FIFO's whole size; only what fits this FIFO, and
    // only an answer for its token, is taken over. Capacity and sizes stay the library's own.
    const uint16_t capacity = fifo->capacity;
    std::vector<uint8_t> answer(canif::kFifoHeaderSize + static_cast<size_t>(capacity) * canif::kSlotSize);
    uint8_t message[kMessageSize] = {};
    PutU16(message + 4, static_cast<uint16_t>(handle));
    uint32_t returned = 0;
    if (!DriverCall(13, message, sizeof message, answer.data(), static_cast<uint32_t>(answer.size()), &returned))
        return 0;
    if (returned < canif::kFifoHeaderSize) return 0;
    if (GetU32(answer.data() + 12) != g_objects[handle].token) return 0;
    size_t count = GetU16(answer.data() + 6);
    count = std::min<size_t>(count, capacity > 0 ? capacity - 1u : 0u);
    count = std::min<size_t>(count, (returned - canif::kFifoHeaderSize) / canif::kSlotSize);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(canif::FifoSlot(fifo, static_cast<uint16_t>(i)),
                    answer.data() + canif::kFifoHeaderSize + i * canif::kSlotSize, canif::kSlotSize);
    }
    fifo->writeIndex = static_cast<uint16_t>(count);
    fifo->readIndex = 0;
    fifo->state = GetU16(answer.data() + 10);
    if (count == 0) return 0;
    *overflow = static_cast<uint8_t>(fifo->state & 0xFF);
    fifo->state = 0;
    return 1;
}

void CANRdFifoMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags)
{
    if (!Valid(handle)) return;
    if (g_objects[handle].fifo) canif::FifoPop(g_objects[handle].fifo, &g_mailboxes[handle]);
    HandOut(handle, data, length, identifier, flags);
}

}  // extern "C"
