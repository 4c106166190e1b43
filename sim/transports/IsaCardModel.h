#pragma once
// The ISA CAN card at register level, as the port model plays it: an index port at the card's
// base and a data port at base + 1 reaching the registers of a controller with 16 message
// objects, a node on the simulated bus.
//
// Registers as the card's library uses them: 0x00 and 0x03 bit timing, 0x02 the presence
// register (reads back what is written), 0x04/0x05 receive-ready bits, 0x08/0x09 transmit-request
// bits, 0x10 control (0 runs the controller, on the bus at the timing's rate), 0x11 error bits,
// 0x2E the LEDs (0x80, 0x40), 0x40 + 2n the descriptor of object n, 0x80 + 8n its data. A
// transmit request sends the object's frame and clears its bit. An object receives while its
// descriptor, last written, was nonzero with length 0 (a receive object's opening) and it has not
// transmitted since: a frame with its identifier lands in its data registers, its descriptor takes
// the frame's length and its ready bit is set. Other registers keep what is written.

#include <cstdint>
#include <string>
#include <vector>

#include "CanBusPacket.h"
#include "PortModelServer.h"

namespace qzsim {

struct IsaCardFaults {
    unsigned busyPolls = 0;  // a transmit request stays set for this many reads of its register (0: sent at once)
};

class IsaCardModel : public PortDevice {
public:
    IsaCardModel(uint16_t base, std::string busSocket, IsaCardFaults faults = {});
    ~IsaCardModel() override;

    bool Claims(uint16_t port) const override { return port == base_ || port == base_ + 1; }
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;
    void Service() override;

    uint8_t Register(uint8_t reg) const { return regs_[reg]; }
    uint32_t BitRate() const { return bitRate_; }
    void Hear(const CanBusFrame& frame);

private:
    void Write(uint8_t reg, uint8_t value);
    void Transmit(int object);
    void JoinBus();

    const uint16_t base_;
    const std::string busSocket_;
    const IsaCardFaults faults_;
    uint8_t index_ = 0;
    uint8_t regs_[256] = {};
    bool receiving_[16] = {};
    unsigned busy_[16] = {};
    int bus_ = -1;
    uint32_t bitRate_ = 0;
};

// Bit rate in bit/s of the card's two timing registers (0x00, 0x03); 0 for a pair it does not know.
uint32_t IsaBitRate(uint8_t timing0, uint8_t timing1);

}  // namespace qzsim
