#pragma once
// The connected device as the fuzz targets play it. These definitions stand in for the link's
// door to the USB transport (UsbOpen, UsbSend, UsbPoll, UsbFetch, UsbClose and the receive
// thread of link/C_thrrcv): a program linked with them takes them in place of the library's,
// so every transaction of QZ_Config runs on the calling thread, without socket or waiting, and
// its answers come from an answer source: a script taken from the fuzz input, or a simulated
// device (whose answers can be recorded as a script, to make seeds).
//
// A script is a run of events, one taken for each look at the input slot that finds it empty:
//   0x00..0x3F  an input report with that many message bytes, which follow (missing ones 0)
//   0x40..0xEE  an input report whose length byte is that value (the transport refuses it)
//   0xEF        nothing has arrived yet
//   0xF0..0xFF  a receive error: 0xF0 the device is gone, else the low four bits as the code
// When the script has ended, every request is answered with the device's error 30 of its own
// section (the end of its error buffer), so that every reader comes to an end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qzsim {
class DeviceModel;
}

namespace fuzzdevice {

constexpr uint8_t kNothing = 0xEF;
constexpr uint8_t kDeviceGone = 0xF0;

// What stands behind the door.
class AnswerSource {
public:
    virtual ~AnswerSource() = default;
    // A request (the message as the transport would send it) has gone out.
    virtual void Request(const uint8_t* message, uint16_t length) = 0;
    // The input slot is empty: the next event (as in a script) into `events`, if any.
    virtual void Next(std::vector<uint8_t>& events) = 0;
};

// The events of a fuzz input.
class ScriptSource final : public AnswerSource {
public:
    ScriptSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void Request(const uint8_t* message, uint16_t length) override;
    void Next(std::vector<uint8_t>& events) override;
    bool Ended() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint8_t lastCommand_ = 0x01;
};

// A simulated device's answers; every event handed out is kept as script (the seed makers).
class ModelSource final : public AnswerSource {
public:
    explicit ModelSource(qzsim::DeviceModel& model) : model_(model) {}
    void Request(const uint8_t* message, uint16_t length) override;
    void Next(std::vector<uint8_t>& events) override;
    const std::vector<uint8_t>& Recorded() const { return recorded_; }

private:
    qzsim::DeviceModel& model_;
    std::vector<std::vector<uint8_t>> waiting_;  // input reports without report id
    std::vector<uint8_t> recorded_;
};

// Puts `source` (not owned) behind the door for the next transactions, with an empty input
// slot, the link's clock set to advance one second at each look (so that a waiting loop ends
// after a few looks) and every request of the run forgotten.
void Attach(AnswerSource* source);
// The requests sent since Attach, 63 bytes each.
const std::vector<std::vector<uint8_t>>& Requests();

}  // namespace fuzzdevice
