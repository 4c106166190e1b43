#pragma once
// The parallel-port CAN dongle at register level, as the port model plays it: the PC's parallel
// port (data, status and control register at base, base + 1, base + 2) and behind it the dongle's
// nibble interface to a BasicCAN controller (16 MHz clock) that is a node on the simulated bus.
//
// Port side: a rising strobe (control bit 0) latches the data register as a register cycle
// (bit 7 set: a read, bits 0 to 4 the register); a write cycle takes the data register's value at
// the falling strobe. During a read cycle the status register shows the high nibble from the
// fifth status read after the strobe on (the four before are noise), the low nibble while data
// bit 6 is set; a nibble travels in status bits 3, 4, 5 and inverted 7, bit 6 is noise. The
// initialise line (control bit 2 low) resets the controller.
//
// Controller side: registers 0 (control, bit 0 reset request), 1 (commands), 2 (status), 4 and
// 5 (acceptance code and mask on identifier bits 10 to 3), 6 and 7 (bus timing), 8 (output
// control), 10 to 19 (transmit buffer), 20 to 29 (receive buffer). Acceptance and timing
// registers take writes only in reset mode and read 0xFF outside it; registers 20 to 29 hold what
// is written in reset mode and show the oldest received frame on the bus. Two frames wait at most;
// a third sets the data overrun. Leaving reset mode joins the bus at the timing registers' rate.

#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "CanBusPacket.h"
#include "PortModelServer.h"

namespace qzsim {

// Faults of the dongle model.
struct LptDongleFaults {
    unsigned busyPolls = 0;      // after each transmission the transmitter shows busy for this many status reads
    bool errorStatus = false;    // the status shows error status (0x40)
    bool goneAfterOpen = false;  // once on the bus, the dongle is unplugged: every port reads 0xFF
};

class LptDongleModel : public PortDevice {
public:
    using Faults = LptDongleFaults;
    // One decoded controller register access.
    struct RegAccess {
        bool write;
        uint8_t reg;
        uint8_t value;
    };

    LptDongleModel(uint16_t base, std::string busSocket, Faults faults = {});
    ~LptDongleModel() override;

    bool Claims(uint16_t port) const override { return port >= base_ && port < base_ + 3; }
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;
    void Service() override;

    // The controller's register as stored (no side effect), the decoded accesses so far, and the
    // bit rate it joined the bus at (0 = not on the bus).
    uint8_t Register(uint8_t reg) const;
    const std::vector<RegAccess>& RegisterLog() const { return log_; }
    uint32_t BitRate() const { return bitRate_; }
    bool InResetMode() const { return control_ & 0x01; }
    size_t FramesWaiting() const { return queue_.size(); }
    bool DataOverrun() const { return overrun_; }
    // Puts a frame straight into the receive path, as if heard on the bus.
    void Hear(const CanBusFrame& frame);

private:
    uint8_t ReadRegister(uint8_t reg);
    void WriteRegister(uint8_t reg, uint8_t value);
    uint8_t Status();
    uint8_t StatusPort();
    void ResetController();
    void Transmit();
    void JoinBus();
    void LeaveBus();
    // Takes in a state packet of the bus (CanNodeFault bits).
    void ApplyFaults(uint32_t faults);

    const uint16_t base_;
    const std::string busSocket_;
    const Faults faults_;
    std::minstd_rand noise_{7};
    // Parallel port.
    uint8_t data_ = 0;
    uint8_t portControl_ = 0;
    bool readCycle_ = false;
    bool writeCycle_ = false;
    uint8_t cycleReg_ = 0;
    uint8_t readValue_ = 0;
    unsigned statusReads_ = 0;
    bool gone_ = false;
    // Controller.
    uint8_t control_ = 0x01;
    uint8_t code_ = 0, mask_ = 0, btr0_ = 0, btr1_ = 0, outputControl_ = 0;
    std::array<uint8_t, 10> tx_{};
    std::array<uint8_t, 10> rxRam_{};
    std::deque<std::array<uint8_t, 10>> queue_;
    bool overrun_ = false;
    bool busOff_ = false;
    unsigned busy_ = 0;
    int bus_ = -1;
    uint32_t bitRate_ = 0;
    std::vector<RegAccess> log_;
};

// Bit rate in bit/s of the two bus-timing registers of a controller with a 16 MHz clock.
uint32_t BitRateOfBusTiming(uint8_t btr0, uint8_t btr1);

}  // namespace qzsim
