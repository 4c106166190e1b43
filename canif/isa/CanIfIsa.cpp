// canif_isa: the common CAN interface over the ISA CAN card, whose controller has 16 message
// objects of its own. Every register is reached through the card's index port (I/O base) and
// data port (I/O base + 1). The controller filters by object, so there is no software dispatch,
// no mailbox and no FIFO: receive and send work on the controller's objects directly.

#include <cstring>

#include "CanIfApi.h"
#include "PortIo.h"

namespace {

enum : uint8_t {
    kRegTiming0 = 0x00,
    kRegZero = 0x01,
    kRegPresence = 0x02,
    kRegTiming1 = 0x03,
    kRegReady = 0x04,
    kRegTransmit = 0x08,
    kRegClear0A = 0x0A,
    kRegControl = 0x10,
    kRegError = 0x11,
    kRegMode = 0x12,
    kRegSendStatus = 0x15,
    kRegRelease = 0x18,
    kRegSetup = 0x2C,
    kRegLeds = 0x2E,
    kRegDescriptor = 0x40,
    kRegData = 0x80,
};
constexpr uint8_t kPresence = 0xDA;
constexpr int kObjects = 16;
enum : uint8_t { kFlagSend = 1, kFlagReceive = 2, kFlagSixth = 8 };

struct Entry {
    uint8_t flags;
    uint8_t reserved;
    uint16_t id;
    uint16_t reserved2;
};

// The (register 0x00, register 0x03) pair of each baud index.
constexpr uint8_t kBaudRegisterTable[9][2] = {{0x1C, 0x31}, {0x1C, 0x18}, {0x1C, 0x09}, {0x1C, 0x04}, {0x1C, 0x03},
                                              {0x1C, 0x01}, {0x1C, 0x00}, {0x16, 0x00}, {0x14, 0x00}};

qzplatform::PortIo g_ports;
uint16_t IoBase = 0;
uint8_t OpenCount = 0;
int16_t BaudIndex = 0;
Entry g_objects[kObjects];

// The load of the library: the open count 0.
[[gnu::constructor]] void OnLoad() { OpenCount = 0; }

bool Valid(int16_t handle) { return handle >= 0 && handle < kObjects; }

// Before a successful grant (I/O base still 0) no port is touched: reads give 0.
void WrPort(uint8_t reg, uint8_t value)
{
    if (!IoBase) return;
    g_ports.Out(IoBase, reg);
    g_ports.Out(IoBase + 1, value);
}

uint8_t RdPort(uint8_t reg)
{
    if (!IoBase) return 0;
    g_ports.Out(IoBase, reg);
    return g_ports.In(IoBase + 1);
}

uint16_t RdWord(uint8_t reg) { return static_cast<uint16_t>(RdPort(reg) | RdPort(static_cast<uint8_t>(reg + 1)) << 8); }

uint16_t EncodeDescriptor(uint8_t length, uint16_t id)
{
    return static_cast<uint16_t>(((id >> 3) & 0xFF) | ((((id & 7) << 5) | length) << 8));
}

void DecodeDescriptor(uint16_t descriptor, uint8_t* length, uint16_t* id)
{
    *length = static_cast<uint8_t>((descriptor >> 8) & 0x0F);
    *id = static_cast<uint16_t>(((descriptor & 0xFF) << 3) + (descriptor >> 13));
}

void WriteDescriptor(int n, uint16_t descriptor)
{
    WrPort(static_cast<uint8_t>(kRegDescriptor + 2 * n), static_cast<uint8_t>(descriptor));
    WrPort(static_cast<uint8_t>(kRegDescriptor + 2 * n + 1), static_cast<uint8_t>(descriptor >> 8));
}

// The register and bit of object n in the registers holding one bit per object.
uint8_t BitRegister(uint8_t first, int n) { return static_cast<uint8_t>(first + (n >= 8 ? 1 : 0)); }
uint8_t Bit(int n) { return static_cast<uint8_t>(1u << (n & 7)); }

void ProgramTiming(int16_t index)
{
    WrPort(kRegTiming0, kBaudRegisterTable[index][0]);
    WrPort(kRegZero, 0);
    WrPort(kRegTiming1, kBaudRegisterTable[index][1]);
}

}  // namespace

extern "C" {

uint8_t CANOpenDevice(int16_t baudIndex, int16_t, uint16_t ioAddress)
{
    uint8_t result = 0;
    if (OpenCount == 0 && baudIndex >= 1 && baudIndex <= 8) {
        BaudIndex = baudIndex;
        // Only a granted port pair is touched; a refused grant is a card that does not answer.
        IoBase = 0;
        if (g_ports.Grant(ioAddress, 2) == 0) IoBase = ioAddress;
        WrPort(kRegControl, 3);
        WrPort(kRegPresence, kPresence);
        if (IoBase && RdPort(kRegPresence) == kPresence) {
            ProgramTiming(baudIndex);
            WrPort(kRegMode, 3);
            WrPort(kRegReady, 0);
            WrPort(kRegReady + 1, 0);
            WrPort(kRegError, 0);
            WrPort(kRegClear0A, 0);
            WrPort(kRegRelease, 0xFF);
            WrPort(kRegRelease + 1, 0xFF);
            WrPort(kRegSetup, RdPort(kRegSetup) | 0xCD);
            WrPort(kRegControl, 0);
            for (int n = 0; n < kObjects; ++n) {
                WriteDescriptor(n, 0);
                g_objects[n] = Entry{};
            }
            result = 1;
        }
    }
    ++OpenCount;
    return result;
}

uint32_t CANCloseDevice(void)
{
    if (OpenCount > 0) --OpenCount;
    return 0;
}

void CANReset(void)
{
    WrPort(kRegControl, 3);
    WrPort(kRegReady, 0);
    WrPort(kRegReady + 1, 0);
    if (BaudIndex >= 1 && BaudIndex <= 8) ProgramTiming(BaudIndex);
    WrPort(kRegPresence, kPresence);
    WrPort(kRegMode, 3);
    WrPort(kRegError, 0);
    WrPort(kRegControl, 0);
    WrPort(kRegRelease, 0xFF);
    WrPort(kRegRelease + 1, 0xFF);
}

uint32_t CANError(void)
{
    const uint8_t e = RdPort(kRegError);
    WrPort(kRegError, 0);
    return e & 0x64;
}

uint8_t CANOpenSndObj(int16_t* handle, uint16_t, uint8_t, uint32_t)
{
    for (int16_t n = 15; n >= 1; --n) {
        if (g_objects[n].flags & 3) continue;
        g_objects[n].flags = kFlagSend;
        *handle = n;
        return 1;
    }
    // No object free: handle 0 (settled: not -1).
    *handle = 0;
    return 0;
}

uint8_t CANOpenRcvObj(int16_t* handle, uint16_t identifier, CAN_MSG_FIFO*, uint32_t, uint8_t useObject0, uint8_t sixth)
{
    int16_t n = 0;
    if (!useObject0) {
        for (n = 1; n < kObjects && (g_objects[n].flags & 3); ++n) {}
    }
    *handle = n;
    if (n >= kObjects || (g_objects[n].flags & 3)) return 0;
    if (sixth && n >= 8) return 0;
    g_objects[n].flags = static_cast<uint8_t>(kFlagReceive | (sixth ? kFlagSixth : 0));
    g_objects[n].id = identifier;
    WriteDescriptor(n, EncodeDescriptor(0, identifier));
    return 1;
}

void CANCloseObj(int16_t handle)
{
    if (!Valid(handle) || !(g_objects[handle].flags & 3)) return;
    if (g_objects[handle].flags & kFlagSend) WrPort(BitRegister(kRegRelease, handle), Bit(handle));
    WriteDescriptor(handle, 0);
    g_objects[handle] = Entry{};
}

uint8_t CANSndReady(int16_t handle)
{
    if (!Valid(handle) || !IoBase) return 0;
    if (RdWord(kRegTransmit) & (1u << handle)) return 0;
    if (RdPort(kRegSendStatus) != 0) WrPort(kRegSendStatus, 0);
    return 1;
}

uint8_t CANWrMsg(int16_t handle, const uint8_t* data, uint8_t length, uint16_t identifier)
{
    // An object has eight data registers: a longer length would run into the next object's.
    if (length > 8 || !CANSndReady(handle)) return 0;
    WriteDescriptor(handle, EncodeDescriptor(length, identifier));
    for (int k = length - 1; k >= 0; --k) WrPort(static_cast<uint8_t>(kRegData + 8 * handle + k), data[k]);
    const uint8_t reg = BitRegister(kRegTransmit, handle);
    WrPort(reg, RdPort(reg) | Bit(handle));
    return 1;
}

uint8_t CANRcvReady(int16_t handle)
{
    if (!Valid(handle)) return 0;
    return (RdWord(kRegReady) & (1u << handle)) ? 1 : 0;
}

void CANRdMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags)
{
    if (!Valid(handle) || !IoBase) return;
    uint8_t n = 0;
    DecodeDescriptor(RdWord(static_cast<uint8_t>(kRegDescriptor + 2 * handle)), &n, identifier);
    // The caller's buffer and the object's registers hold eight bytes: a longer field counts as 8.
    if (n > 8) n = 8;
    for (int k = n - 1; k >= 0; --k) data[k] = RdPort(static_cast<uint8_t>(kRegData + 8 * handle + k));
    *length = n;
    *flags = 0;
    const uint8_t reg = BitRegister(kRegReady, handle);
    WrPort(reg, RdPort(reg) & static_cast<uint8_t>(~Bit(handle)));
}

void CANFlushRcvBuf(int16_t handle)
{
    if (!Valid(handle) || !(g_objects[handle].flags & kFlagReceive) || !CANRcvReady(handle)) return;
    uint8_t scratch[8], length;
    uint16_t id, flags;
    CANRdMsg(handle, scratch, &length, &id, &flags);
}

void CANFlushRcvAll(void)
{
    for (int16_t n = 0; n < kObjects; ++n) CANFlushRcvBuf(n);
}

uint8_t CANRdPort(uint8_t reg) { return RdPort(reg); }

void CANWrPort(uint8_t reg, uint8_t value) { WrPort(reg, value); }

uint16_t CANRdPortWord(uint8_t reg) { return RdWord(reg); }

void CANSetPortBits(uint8_t reg, uint8_t bits) { WrPort(reg, RdPort(reg) | bits); }

void CANResetPortBits(uint8_t reg, uint8_t bits) { WrPort(reg, RdPort(reg) & static_cast<uint8_t>(~bits)); }

void WR_CAM(uint16_t object, uint16_t descriptor)
{
    if (object < kObjects) WriteDescriptor(object, descriptor);
}

void CANSwitchLED(uint8_t led, uint8_t state)
{
    const uint8_t bit = led == 0 ? 0x80 : 0x40;
    if (state == 1)
        CANSetPortBits(kRegLeds, bit);
    else
        CANResetPortBits(kRegLeds, bit);
}

void* CANMemCopy(void* destination, const void* source, uint32_t count)
{
    return std::memmove(destination, source, count);
}

// A point where an attached debugger can stop; does nothing else.
void CANSetInt03(void) { asm volatile("" ::: "memory"); }

}  // extern "C"
