/*
 * Plays a parallel port whose strobe cycles reach a CAN controller joined to a bus socket. Out()
 * turns strobe edges into ReadRegister() and WriteRegister(), and In() hands the captured value
 * back by nibbles. Writes to registers 0 and 1 lead on to JoinBus() and Transmit(), while
 * Service() brings bus frames through Hear() into queue_. Bit 0 of control_ gates both directions:
 * while it is set nothing is sent or received and the setup registers are open.
 */
#include "LptDongleModel.h"

#include <sys/socket.h>
#include <unistd.h>

#include "../RecordLimit.h"

namespace qzsim {

namespace {
constexpr size_t kRegisterLogLimit = 1 << 16;
constexpr size_t kReceiveDepth = 2;
enum : uint8_t {
    kStReceive = 0x01,
    kStOverrun = 0x02,
    kStTxFree = 0x04,
    kStTxDone = 0x08,
    kStTxBusy = 0x20,
    kStError = 0x40,
    kStBusOff = 0x80,
};
}  // namespace

// Each segment is stored as its length less one, and one quantum comes on top. For 0x00 and 0x1C
// the prescaler is 1 and the quanta are 1 + 13 + 2 = 16, so 16000000 / 32 gives 500000.
uint32_t BitRateOfBusTiming(uint8_t btr0, uint8_t btr1)
{
    const uint32_t prescale = (btr0 & 0x3Fu) + 1;
    const uint32_t quanta = 1 + ((btr1 & 0x0Fu) + 1) + (((btr1 >> 4) & 0x07u) + 1);
    return 16000000u / (2 * prescale * quanta);
}

LptDongleModel::LptDongleModel(uint16_t base, std::string busSocket, Faults faults)
    : base_(base), busSocket_(std::move(busSocket)), faults_(faults)
{}

LptDongleModel::~LptDongleModel() { LeaveBus(); }

uint8_t LptDongleModel::In(uint16_t port)
{
    if (gone_) return 0xFF;
    switch (port - base_) {
    case 0: return data_;
    case 1: return StatusPort();
    default: return static_cast<uint8_t>(portControl_ | 0xC0);
    }
}

void LptDongleModel::Out(uint16_t port, uint8_t value)
{
    if (gone_) return;
    if (port == base_) {
        data_ = value;
        return;
    }
    if (port != base_ + 2) return;
    const uint8_t before = portControl_;
    portControl_ = value;
    // While this line is low, strobe edges start no cycle and a pending write is dropped.
    // portControl_ already holds the new level, so a strobe raised now gives no edge when the line
    // is released.
    if (!(value & 0x04)) {  // initialise line low
        ResetController();
        readCycle_ = writeCycle_ = false;
        return;
    }
    const bool rise = !(before & 0x01) && (value & 0x01);
    const bool fall = (before & 0x01) && !(value & 0x01);
    if (rise) {
        cycleReg_ = data_ & 0x1F;
        readCycle_ = data_ & 0x80;
        writeCycle_ = !readCycle_;
        statusReads_ = 0;
        // Reading once per cycle keeps both nibbles from the same value and lets Status() count
        // busy_ down once. cycleReg_ is latched because the data register changes during the cycle
        // to select the nibble.
        if (readCycle_) readValue_ = ReadRegister(cycleReg_);
    } else if (fall) {
        if (writeCycle_) WriteRegister(cycleReg_, data_);
        readCycle_ = writeCycle_ = false;
    }
}

uint8_t LptDongleModel::StatusPort()
{
    const uint8_t noise = static_cast<uint8_t>(noise_());
    if (!readCycle_) return noise;
    const bool low = data_ & 0x40;
    if (!low && ++statusReads_ < 5) return noise;
    const uint8_t n = low ? (readValue_ & 0x0F) : (readValue_ >> 4);
    // Nibble 0xA sets bit 4 for its bit 1 and leaves bit 7 clear for its bit 3, giving 0x10 before
    // the noise is mixed in.
    uint8_t s = static_cast<uint8_t>(((n & 1) << 3) | ((n >> 1 & 1) << 4) | ((n >> 2 & 1) << 5));
    if (!(n & 0x08)) s |= 0x80;
    return static_cast<uint8_t>(s | (noise & 0x47));
}

// The acceptance and timing registers, busOff_ and the bus connection keep their state here.
void LptDongleModel::ResetController()
{
    control_ = 0x01;
    queue_.clear();
    overrun_ = false;
    busy_ = 0;
}

uint8_t LptDongleModel::Status()
{
    uint8_t s = 0;
    const bool reset = control_ & 0x01;
    if (!reset && !queue_.empty()) s |= kStReceive;
    if (overrun_) s |= kStOverrun;
    // Reading changes the state: with busyPolls at 3, three reads after a transmission show 0x20
    // and the fourth 0x0C, faults aside.
    if (busy_ > 0) {
        --busy_;
        s |= kStTxBusy;
    } else {
        s |= kStTxFree | kStTxDone;
    }
    if (faults_.errorStatus) s |= kStError;
    if (busOff_) s |= kStBusOff;
    return s;
}

uint8_t LptDongleModel::Register(uint8_t reg) const
{
    switch (reg) {
    case 0: return control_;
    case 4: return code_;
    case 5: return mask_;
    case 6: return btr0_;
    case 7: return btr1_;
    case 8: return outputControl_;
    default: break;
    }
    if (reg >= 10 && reg < 20) return tx_[reg - 10];
    if (reg >= 20 && reg < 30)
        return (!(control_ & 1) && !queue_.empty()) ? queue_.front()[reg - 20] : rxRam_[reg - 20];
    return 0xFF;
}

uint8_t LptDongleModel::ReadRegister(uint8_t reg)
{
    uint8_t v = 0xFF;
    const bool reset = control_ & 0x01;
    if (reg == 2)
        v = Status();
    else if (reg >= 4 && reg <= 8)
        v = reset ? Register(reg) : 0xFF;
    else if (reg != 1)
        v = Register(reg);
    qzsim::AppendBounded(log_, RegAccess{false, reg, v}, kRegisterLogLimit);
    return v;
}

void LptDongleModel::WriteRegister(uint8_t reg, uint8_t value)
{
    qzsim::AppendBounded(log_, RegAccess{true, reg, value}, kRegisterLogLimit);
    const bool reset = control_ & 0x01;
    if (reg == 0) {
        // Stored before JoinBus(), because a bus-off state in the welcome sets bit 0 again and
        // must not be overwritten.
        control_ = value & 0x1F;
        if (!(value & 0x01)) {
            busOff_ = false;  // clearing the reset request after bus-off rejoins the bus
            if (reset) JoinBus();
        }
    } else if (reg == 1) {
        // Handled before bit 0, so a write of 0x03 ends with the busy count of the new
        // transmission.
        if (value & 0x02) busy_ = 0;
        if ((value & 0x04) && !queue_.empty()) queue_.pop_front();
        if (value & 0x08) overrun_ = false;
        if ((value & 0x01) && !reset && !busOff_) Transmit();
    } else if (reg >= 4 && reg <= 8) {
        if (!reset) return;
        uint8_t* target[] = {&code_, &mask_, &btr0_, &btr1_, &outputControl_};
        *target[reg - 4] = value;
    } else if (reg >= 10 && reg < 20) {
        tx_[reg - 10] = value;
    } else if (reg >= 20 && reg < 30) {
        if (reset) rxRam_[reg - 20] = value;
    }
}

void LptDongleModel::Transmit()
{
    CanBusFrame f;
    // With 0x24 and 0x68 in the first two bytes this is 0x120 | 3 = 0x123, a data frame of 8
    // bytes.
    f.id = static_cast<uint32_t>(tx_[0] << 3 | tx_[1] >> 5);
    f.kind = (tx_[1] & 0x10) ? kCanKindRemote : kCanKindData;
    f.length = tx_[1] & 0x0F;
    for (int i = 0; i < 8; ++i) f.data[i] = tx_[2 + i];
    if (bus_ >= 0) {
        uint8_t p[kCanBusPacketSize];
        EncodeFrame(f, p);
        send(bus_, p, sizeof p, MSG_NOSIGNAL);
    }
    busy_ = faults_.busyPolls;
}

void LptDongleModel::JoinBus()
{
    if (faults_.goneAfterOpen) {
        gone_ = true;
        return;
    }
    const uint32_t rate = BitRateOfBusTiming(btr0_, btr1_);
    // Leaving reset mode at an unchanged rate keeps the connection; another rate needs a new one,
    // since the rate is given on connecting.
    if (bus_ >= 0 && rate == bitRate_) return;
    LeaveBus();
    if (busSocket_.empty()) return;
    const int fd = ConnectCanBus(busSocket_, rate);
    if (fd < 0) return;
    bus_ = fd;
    bitRate_ = rate;
    if (const auto faults = AwaitCanBusWelcome(fd)) ApplyFaults(*faults);
}

void LptDongleModel::LeaveBus()
{
    if (bus_ >= 0) close(bus_);
    bus_ = -1;
    bitRate_ = 0;
}

void LptDongleModel::Hear(const CanBusFrame& f)
{
    if ((control_ & 0x01) || busOff_ || (f.kind & kCanKindExtended)) return;
    const uint8_t top = static_cast<uint8_t>(f.id >> 3);
    // A mask bit of 1 leaves that identifier bit uncompared. Identifier 0x123 gives top 0x24; with
    // code 0x20 it passes under mask 0x04 and is dropped under mask 0x00.
    if (((top ^ code_) & ~mask_ & 0xFF) != 0) return;
    if (queue_.size() >= kReceiveDepth) {
        overrun_ = true;
        return;
    }
    std::array<uint8_t, 10> r{};
    r[0] = top;
    r[1] = static_cast<uint8_t>(((f.id & 7) << 5) | ((f.kind & kCanKindRemote) ? 0x10 : 0) | (f.length & 0x0F));
    for (int i = 0; i < 8; ++i) r[2 + i] = f.data[i];
    queue_.push_back(r);
}

void LptDongleModel::ApplyFaults(uint32_t faults)
{
    if (faults & kCanNodeBusOff) {
        busOff_ = true;
        control_ |= 0x01;  // the controller goes into reset mode, off the bus
    }
}

void LptDongleModel::Service()
{
    if (bus_ < 0) return;
    DrainCanBus(
        bus_, [this](const CanBusFrame& f) { Hear(f); }, [this](uint32_t faults) { ApplyFaults(faults); });
}

}  // namespace qzsim
