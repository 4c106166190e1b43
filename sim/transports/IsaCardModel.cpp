/*
 * Plays the card through a register array that the two ports read and write. Out selects a
 * register or hands the value to Write, which acts on certain changes: starting the controller
 * joins the bus, a descriptor arms or disarms reception, a new request bit leads to Transmit. In
 * the other direction Service drains the bus and Hear puts frames into the registers of a matching
 * object.
 */
#include "IsaCardModel.h"

#include <sys/socket.h>
#include <unistd.h>

namespace qzsim {

uint32_t IsaBitRate(uint8_t timing0, uint8_t timing1)
{
    struct Pair {
        uint8_t t0, t1;
        uint32_t rate;
    };
    static constexpr Pair kPairs[] = {{0x1C, 0x31, 10000},  {0x1C, 0x18, 20000},  {0x1C, 0x09, 50000},
                                      {0x1C, 0x04, 100000}, {0x1C, 0x03, 125000}, {0x1C, 0x01, 250000},
                                      {0x1C, 0x00, 500000}, {0x16, 0x00, 800000}, {0x14, 0x00, 1000000}};
    for (const Pair& p : kPairs) {
        if (p.t0 == timing0 && p.t1 == timing1) return p.rate;
    }
    return 0;
}

IsaCardModel::IsaCardModel(uint16_t base, std::string busSocket, IsaCardFaults faults)
    : base_(base), busSocket_(std::move(busSocket)), faults_(faults)
{}

IsaCardModel::~IsaCardModel()
{
    if (bus_ >= 0) close(bus_);
}

uint8_t IsaCardModel::In(uint16_t port)
{
    if (port == base_) return index_;
    if (index_ == 0x08 || index_ == 0x09) {
        // A request shown busy counts down with each read of its register.
        const int first = index_ == 0x08 ? 0 : 8;
        for (int n = first; n < first + 8; ++n) {
            // Transmit clears the request bit before the register is returned, so the read that
            // brings the count to 0 already shows it clear.
            if ((regs_[index_] & (1u << (n & 7))) && busy_[n] > 0 && --busy_[n] == 0) Transmit(n);
        }
    }
    return regs_[index_];
}

void IsaCardModel::Out(uint16_t port, uint8_t value)
{
    if (port == base_)
        index_ = value;
    else
        Write(index_, value);
}

void IsaCardModel::Write(uint8_t reg, uint8_t value)
{
    const uint8_t before = regs_[reg];
    regs_[reg] = value;
    // Only a change from nonzero to 0 joins. The registers start at 0, so a first write of 0 does
    // nothing.
    if (reg == 0x10 && value == 0 && before != 0) JoinBus();
    if (reg >= 0x40 && reg < 0x60) {
        const int n = (reg - 0x40) / 2;
        const uint16_t d = static_cast<uint16_t>(regs_[0x40 + 2 * n] | regs_[0x41 + 2 * n] << 8);
        // Decided when the high byte is written, so the low byte must be written before it.
        if (reg & 1) receiving_[n] = d != 0 && ((d >> 8) & 0x0F) == 0;
    }
    // Only bits that were clear before start a request; writing a pending one again does not
    // restart its count.
    if ((reg == 0x08 || reg == 0x09) && (value & ~before)) {
        const int first = reg == 0x08 ? 0 : 8;
        for (int n = first; n < first + 8; ++n) {
            if (!((value & ~before) & (1u << (n & 7)))) continue;
            busy_[n] = faults_.busyPolls;
            if (busy_[n] == 0) Transmit(n);
        }
    }
}

void IsaCardModel::Transmit(int n)
{
    const uint16_t d = static_cast<uint16_t>(regs_[0x40 + 2 * n] | regs_[0x41 + 2 * n] << 8);
    CanBusFrame f;
    // The descriptor holds the upper eight identifier bits in its low byte and the lower three at
    // its top: 0x6024 gives 0x24 * 8 + 3 = 0x123.
    f.id = static_cast<uint32_t>(((d & 0xFF) << 3) + (d >> 13));
    f.length = (d >> 8) & 0x0F;
    for (int k = 0; k < 8; ++k) f.data[k] = regs_[0x80 + 8 * n + k];
    if (bus_ >= 0 && regs_[0x10] == 0) {
        uint8_t p[kCanBusPacketSize];
        EncodeFrame(f, p);
        send(bus_, p, sizeof p, MSG_NOSIGNAL);
    }
    // The request ends even when the frame could not be sent, so a program polling the bit does
    // not hang.
    regs_[n < 8 ? 0x08 : 0x09] &= static_cast<uint8_t>(~(1u << (n & 7)));
    receiving_[n] = false;
}

void IsaCardModel::JoinBus()
{
    const uint32_t rate = IsaBitRate(regs_[0x00], regs_[0x03]);
    // A restart at the same rate keeps the connection; another rate leaves the bus and joins anew.
    if (bus_ >= 0 && rate == bitRate_) return;
    if (bus_ >= 0) close(bus_);
    bus_ = -1;
    bitRate_ = 0;
    if (busSocket_.empty()) return;
    const int fd = ConnectCanBus(busSocket_, rate);
    if (fd < 0) return;
    bus_ = fd;
    bitRate_ = rate;
    if (const auto faults = AwaitCanBusWelcome(fd); faults && (*faults & kCanNodeBusOff)) regs_[0x11] |= 0x40;
}

void IsaCardModel::Hear(const CanBusFrame& f)
{
    if (regs_[0x10] != 0 || !f.IsStandardData()) return;
    for (int n = 0; n < 16; ++n) {
        const uint16_t d = static_cast<uint16_t>(regs_[0x40 + 2 * n] | regs_[0x41 + 2 * n] << 8);
        if (!receiving_[n] || static_cast<uint32_t>(((d & 0xFF) << 3) + (d >> 13)) != f.id) continue;
        const uint8_t length = f.length > 8 ? 8 : f.length;
        // Keeps the three identifier bits and replaces the length: 0x60 with 8 bytes becomes 0x68.
        // As this bypasses Write, the object goes on receiving, and the next frame overwrites this
        // one.
        regs_[0x41 + 2 * n] = static_cast<uint8_t>((regs_[0x41 + 2 * n] & 0xE0) | f.length);
        for (int k = 0; k < length; ++k) regs_[0x80 + 8 * n + k] = f.data[k];
        regs_[n < 8 ? 0x04 : 0x05] |= static_cast<uint8_t>(1u << (n & 7));
        // The lowest-numbered matching object takes the frame alone.
        return;
    }
}

void IsaCardModel::Service()
{
    if (bus_ < 0) return;
    DrainCanBus(
        bus_, [this](const CanBusFrame& f) { Hear(f); },
        [this](uint32_t faults) {
            if (faults & kCanNodeBusOff) regs_[0x11] |= 0x40;
        });
}

}  // namespace qzsim
