// canif_lpt: the common CAN interface over the parallel-port CAN dongle, driven directly: every
// register of the dongle's BasicCAN controller is reached through the port's data, status and
// control registers (nibble mode). The object table, mailboxes and receive dispatch are the shared
// core's; reception happens only in PollReceive, on the caller's thread, with interrupts off.

#include <cstring>

#include "CanIfApi.h"
#include "MsgFifo.h"
#include "ObjectTable.h"
#include "PortIo.h"

namespace {

enum : uint8_t {
    kRegControl = 0,
    kRegCommand = 1,
    kRegStatus = 2,
    kRegAcceptCode = 4,
    kRegAcceptMask = 5,
    kRegTiming0 = 6,
    kRegTiming1 = 7,
    kRegOutputControl = 8,
    kRegTransmit = 10,
    kRegReceive = 20,
};
enum : uint8_t {
    kStReceive = 0x01,
    kStOverrun = 0x02,
    kStTxFree = 0x04,
    kStTxBusy = 0x20,
    kStError = 0x40,
    kStBusOff = 0x80,
};
enum : uint8_t { kCmdTransmit = 0x01, kCmdRelease = 0x04, kCmdClearOverrun = 0x08 };

constexpr int16_t kSendHandle = 15;
// A dongle unplugged after open reads 0xFF everywhere, which shows a frame waiting for ever: one
// poll takes at most this many frames.
constexpr int kMaxFramesPerPoll = 64;

qzplatform::PortIo g_ports;
uint16_t g_portBase = 0;
int16_t g_deviceOpen = 0;
uint8_t g_openCount = 0;
uint16_t g_idAnd = 0x7FF;
uint16_t g_idOr = 0;
uint16_t g_commonBits = 0x7F8;
uint16_t g_lastId = 0;
uint8_t g_registerCopies[12];
canif::ObjectTable g_table;

// The load of the library: the device closed, the open count 0.
[[gnu::constructor]] void OnLoad()
{
    g_deviceOpen = 0;
    g_openCount = 0;
}

uint16_t PortBase(uint16_t port) { return port == 1 ? 0x378 : port == 2 ? 0x278 : 0; }

// Selects the port and gets the right to its three registers. False when the grant is refused:
// the dongle then counts as one that does not answer.
bool SelectPort(uint16_t base)
{
    if (g_portBase == base && g_ports.Granted()) return true;
    g_portBase = 0;
    if (g_ports.Grant(base, 3) != 0) return false;
    g_portBase = base;
    return true;
}

void WriteReg(uint16_t b, uint8_t r, uint8_t v)
{
    g_ports.Out(b + 2, 0x16);
    g_ports.Out(b, r & 0x1F);
    g_ports.Out(b + 2, 0x17);  // strobe: the dongle latches the register number
    g_ports.Out(b, v);
    g_ports.Out(b + 2, 0x16);
}

// Four bits from the status register: bits 3, 4 and 5, and bit 7 inverted.
uint8_t Nibble(uint8_t s) { return static_cast<uint8_t>(((s >> 3) & 0x07) | ((s & 0x80) ? 0 : 0x08)); }

uint8_t ReadReg(uint16_t b, uint8_t r)
{
    g_ports.Out(b + 2, 0x16);
    g_ports.Out(b, static_cast<uint8_t>(0x80 | (r & 0x1F)));
    g_ports.Out(b + 2, 0x17);
    for (int i = 0; i < 4; ++i) g_ports.In(b + 1);  // settling time
    const uint8_t high = Nibble(g_ports.In(b + 1));
    g_ports.Out(b, 0x40);  // the low nibble
    const uint8_t low = Nibble(g_ports.In(b + 1));
    g_ports.Out(b + 2, 0x16);
    return static_cast<uint8_t>(high << 4 | low);
}

// Before a successful grant no port is touched: register reads give 0.
uint8_t Rd(uint8_t r) { return g_portBase ? ReadReg(g_portBase, r) : 0; }
void Wr(uint8_t r, uint8_t v)
{
    if (g_portBase) WriteReg(g_portBase, r, v);
}

void ResetDongle(uint16_t b)
{
    g_ports.Out(b + 2, 0x16);
    for (int i = 0; i < 5; ++i) g_ports.In(b);
    g_ports.Out(b + 2, 0x12);  // initialise line low: the dongle resets
    for (int i = 0; i < 254; ++i) g_ports.In(b);
    g_ports.Out(b + 2, 0x16);
    for (int i = 0; i < 254; ++i) g_ports.In(b);
}

constexpr uint8_t kTestRegisters[] = {4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

// Writes r + 5 into each test register and reads it back; a clean first pass is checked once more.
bool RegisterTest(uint16_t b)
{
    for (uint8_t r : kTestRegisters) {
        WriteReg(b, r, static_cast<uint8_t>(r + 5));
        if (ReadReg(b, r) != static_cast<uint8_t>(r + 5)) return false;
    }
    for (uint8_t r : kTestRegisters) {
        if (ReadReg(b, r) != static_cast<uint8_t>(r + 5)) return false;
    }
    return true;
}

// Sets command bits the way the controller wants its command register written: the read value's
// top three bits kept, the rest replaced.
void Command(uint8_t bits) { Wr(kRegCommand, static_cast<uint8_t>((Rd(kRegCommand) & 0xE0) | bits)); }

uint16_t EffectiveBits() { return g_commonBits & g_table.globalMask & g_table.diagMask; }

// Writes the acceptance mask (and the code, when given) inside a reset-mode bracket.
void ProgramAcceptance(const uint16_t* code)
{
    const uint8_t c = Rd(kRegControl);
    Wr(kRegControl, c | 0x01);
    Wr(kRegAcceptMask, static_cast<uint8_t>(~(EffectiveBits() >> 3)));
    if (code) Wr(kRegAcceptCode, static_cast<uint8_t>(*code >> 3));
    Wr(kRegControl, c);
}

void UpdateAcceptance(uint16_t id)
{
    g_idAnd &= id;
    g_idOr |= id;
    g_commonBits = static_cast<uint16_t>(g_idAnd | (~g_idOr & 0x7FF));
    g_lastId = id;
    ProgramAcceptance(&id);
}

void PollReceive()
{
    if (!g_portBase) return;
    for (int n = 0; n < kMaxFramesPerPoll && (Rd(kRegStatus) & kStReceive); ++n) {
        const uint8_t r21 = Rd(kRegReceive + 1);
        const uint16_t id = static_cast<uint16_t>(Rd(kRegReceive) * 8 + (r21 >> 5));
        const int target = (r21 & 0x10) ? -1 : canif::DispatchTarget(g_table, id);
        // A FIFO that is full drops the frame before its data is read.
        if (target >= 0 && g_table.objects[target].fifo && canif::FifoFull(g_table.objects[target].fifo)) {
            g_table.objects[target].fifo->state = 1;
        } else if (target >= 0) {
            uint8_t data[8];
            for (int i = 0; i < 8; ++i) data[i] = Rd(static_cast<uint8_t>(kRegReceive + 2 + i));
            canif::DeliverFrame(g_table, id, r21 & 0x0F, data, canif::FifoDelivery::Push);
        }
        Command(kCmdRelease);
    }
    if (Rd(kRegStatus) & kStOverrun) {
        g_table.overrun = 1;
        Command(kCmdClearOverrun);
    }
}

void Flush(int16_t handle)
{
    CAN_OBJ& o = g_table.objects[handle];
    if (!(o.flags & canif::kObjReceive)) return;
    if (o.fifo)
        canif::FifoClear(o.fifo);
    else
        g_table.pending[handle] = 0;
}

}  // namespace

extern "C" {

uint8_t CANOpenDevice(int16_t baudIndex, int16_t, uint16_t port)
{
    if (g_deviceOpen) {
        ++g_openCount;
        return 0;
    }
    const uint16_t base = PortBase(port);
    if (base == 0 || baudIndex < 1 || baudIndex > 8 || baudIndex == 7) {
        ++g_openCount;
        return 0;
    }
    // A refused grant is a dongle that does not answer: the register test's failure.
    if (!SelectPort(base)) return 0;
    g_table.overrun = 0;
    ResetDongle(base);
    WriteReg(base, kRegControl, 0x01);
    if (!RegisterTest(base)) return 0;
    WriteReg(base, kRegCommand, 0x0E);
    g_table.diagMask = 0;
    g_table.globalMask = 0x7FF;
    g_lastId = 0;
    g_commonBits = 0x7F8;
    g_idOr = 0;
    g_idAnd = 0x7FF;
    WriteReg(base, kRegAcceptCode, 0);
    WriteReg(base, kRegAcceptMask, 0);
    const uint16_t timing = canif::BusTimingOfIndex(baudIndex);
    WriteReg(base, kRegTiming0, static_cast<uint8_t>(timing >> 8));
    WriteReg(base, kRegTiming1, static_cast<uint8_t>(timing));
    WriteReg(base, kRegOutputControl, 0x1A);
    g_deviceOpen = 1;
    canif::ResetObjects(g_table);
    WriteReg(base, kRegControl, 0x00);  // on the bus, interrupts disabled
    ++g_openCount;
    return 1;
}

uint32_t CANCloseDevice(void)
{
    if (g_openCount > 0) --g_openCount;
    if (g_openCount == 0) {
        g_deviceOpen = 0;
        Wr(kRegControl, 0x01);
    }
    return 0;
}

uint8_t CANInitBoard(uint16_t port)
{
    const uint16_t base = PortBase(port);
    if (base == 0) return 0;
    if (!SelectPort(base)) return 0;
    ResetDongle(base);
    WriteReg(base, kRegControl, 0x01);
    return RegisterTest(base) ? 1 : 0;
}

void CANReset(void) { Wr(kRegControl, Rd(kRegControl) & 0x01); }

uint32_t CANError(void)
{
    const uint8_t s = Rd(kRegStatus);
    if (s & kStBusOff) {
        Wr(kRegControl, Rd(kRegControl) & 0xFE);  // rejoin the bus
        return 0x80;
    }
    return (s & kStError) ? 0x40 : 0;
}

uint8_t CANOverrun(void)
{
    const bool latch = canif::TakeOverrun(g_table);
    const bool controller = Rd(kRegStatus) & kStOverrun;
    if (controller) Wr(kRegCommand, kCmdClearOverrun);
    return latch || controller ? 1 : 0;
}

void CANSetGlobalMsk(uint16_t mask)
{
    g_table.globalMask = mask;
    ProgramAcceptance(nullptr);
}

void CANSetDiagMsk(uint16_t mask)
{
    g_table.diagMask = mask;
    ProgramAcceptance(nullptr);
}

uint8_t CANOpenSndObj(int16_t* handle, uint16_t identifier, uint8_t option, uint32_t mustBeZero)
{
    CAN_OBJ& o = g_table.objects[kSendHandle];
    if (o.flags & (canif::kObjSend | canif::kObjReceive)) {
        *handle = kSendHandle;
        return 0;
    }
    if (mustBeZero != 0) return 0;
    o.flags = canif::kObjSend;
    o.option = option;
    o.id = identifier;
    *handle = kSendHandle;
    return 1;
}

uint8_t CANOpenRcvObj(int16_t* handle, uint16_t identifier, CAN_MSG_FIFO* fifo, uint32_t mustBeZero, uint8_t useObject0,
                      uint8_t)
{
    if (mustBeZero != 0) return 0;
    if (!canif::OpenReceiveObject(g_table, handle, identifier, fifo, useObject0)) return 0;
    UpdateAcceptance(identifier);
    return 1;
}

void CANCloseObj(int16_t handle) { canif::CloseObject(g_table, handle); }

uint8_t CANSndReady(int16_t)
{
    const uint8_t s = Rd(kRegStatus);
    return (s & kStTxFree) && !(s & kStTxBusy) ? 1 : 0;
}

uint8_t CANWrMsg(int16_t handle, const uint8_t* data, uint8_t length, uint16_t identifier)
{
    // A length above 8 has no length code a receiver reads as its data.
    if (handle != kSendHandle || length > 8 || !g_portBase) return 0;
    const uint8_t s = Rd(kRegStatus);
    if (!(s & kStTxFree) || (s & kStTxBusy)) return 0;
    Wr(kRegTransmit, static_cast<uint8_t>(identifier >> 3));
    Wr(kRegTransmit + 1, static_cast<uint8_t>((identifier & 7) * 32 + length));
    for (uint8_t i = 0; i < length; ++i) Wr(static_cast<uint8_t>(kRegTransmit + 2 + i), data[i]);
    Command(kCmdTransmit);
    return 1;
}

uint8_t CANRcvReady(int16_t handle)
{
    PollReceive();
    return canif::ValidHandle(handle) ? g_table.pending[handle] : 0;
}

void CANRdMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags)
{
    canif::ReadMailbox(g_table, handle, data, length, identifier, flags);
}

void CANFlushRcvBuf(int16_t handle)
{
    PollReceive();
    if (canif::ValidHandle(handle)) Flush(handle);
}

void CANFlushRcvAll(void)
{
    PollReceive();
    for (int16_t i = 0; i < canif::kObjects - 1; ++i) Flush(i);
}

void CANSetPortBits(uint8_t reg, uint8_t bits)
{
    const uint8_t v = Rd(reg);
    Wr(reg, static_cast<uint8_t>((reg == kRegCommand ? v & 0xE0 : v) | bits));
}

void CANResetPortBits(uint8_t reg, uint8_t bits)
{
    const uint8_t v = Rd(reg);
    Wr(reg, static_cast<uint8_t>((reg == kRegCommand ? v & 0xE0 : v) & ~bits));
}

void RdRegTest(void)
{
    g_registerCopies[0] = Rd(kRegControl);
    g_registerCopies[1] = Rd(kRegStatus);
    for (int i = 0; i < 10; ++i) g_registerCopies[2 + i] = Rd(static_cast<uint8_t>(kRegReceive + i));
}

uint8_t CANOpenMsgFifo(CAN_MSG_FIFO** fifo, uint16_t capacity, uint8_t allocate)
{
    return canif::OpenMsgFifo(fifo, capacity, allocate) ? 1 : 0;
}

void CANCloseMsgFifo(CAN_MSG_FIFO* fifo) { canif::CloseMsgFifo(fifo); }

void CANClearMsgFifo(int16_t handle)
{
    if (canif::ValidHandle(handle) && g_table.objects[handle].fifo) canif::FifoClear(g_table.objects[handle].fifo);
}

uint8_t CANMsgInFifo(int16_t handle, uint8_t* overflow)
{
    PollReceive();
    *overflow = 0;
    if (!canif::ValidHandle(handle) || !g_table.objects[handle].fifo) return 0;
    CAN_MSG_FIFO* fifo = g_table.objects[handle].fifo;
    if (!canif::FifoNotEmpty(fifo)) return 0;
    if (fifo->state & 0x03) *overflow = 1;
    fifo->state &= static_cast<uint16_t>(~0x03);
    return 1;
}

void CANRdFifoMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags)
{
    if (!canif::ValidHandle(handle)) return;
    if (g_table.objects[handle].fifo) canif::FifoPop(g_table.objects[handle].fifo, &g_table.mailboxes[handle]);
    // Handed out as CANRdMsg does, but the pending flag is left as it is.
    const uint8_t pending = g_table.pending[handle];
    canif::ReadMailbox(g_table, handle, data, length, identifier, flags);
    g_table.pending[handle] = pending;
}

}  // extern "C"
