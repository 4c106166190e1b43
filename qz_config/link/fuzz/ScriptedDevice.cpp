#include "link/fuzz/ScriptedDevice.h"

#include <algorithm>
#include <cstring>

#include "DeviceModel.h"
#include "link/C_thrrcv.h"
#include "link/DeviceMessage.h"
#include "link/HidTransport.h"

namespace fuzzdevice {
namespace {

AnswerSource* Source = nullptr;
std::vector<std::vector<uint8_t>> Sent;
uint8_t Sequence = 0;
uint32_t Tick = 0;

// The input slot: a report (length byte and message) or a receive error.
struct Slot {
    bool full = false;
    int error = 0;
    uint8_t report[64] = {};
} Input;

// Takes the first event of `events` into the slot; false when it says that nothing is there.
bool TakeEvent(const std::vector<uint8_t>& events)
{
    if (events.empty() || events[0] == kNothing) return false;
    Input = Slot{};
    Input.full = true;
    const uint8_t n = events[0];
    if (n >= kDeviceGone) {
        Input.error = n == kDeviceGone ? HID_ERR_NOT_CONNECTED : n & 0x0F;
        return true;
    }
    Input.report[0] = n;
    if (n < 64) std::copy_n(events.begin() + 1, std::min<size_t>(n, events.size() - 1), Input.report + 1);
    return true;
}

}  // namespace

void ScriptSource::Request(const uint8_t* message, uint16_t length)
{
    if (length > 2) lastCommand_ = message[2];
}

void ScriptSource::Next(std::vector<uint8_t>& events)
{
    events.clear();
    if (pos_ >= size_) {
        // The end of the script: the device's "end of buffer" error, to the last request.
        const uint8_t end[] = {7, 0, kStartMark, uint8_t((lastCommand_ & 0x0F) | kAnswerErrorBit), 3, 30, 3, 0};
        events.assign(std::begin(end), std::end(end));
        return;
    }
    const uint8_t n = data_[pos_++];
    events.push_back(n);
    if (n < 64) {
        const size_t take = std::min<size_t>(n, size_ - pos_);
        events.insert(events.end(), data_ + pos_, data_ + pos_ + take);
        pos_ += take;
    }
}

void ModelSource::Request(const uint8_t* message, uint16_t length)
{
    uint8_t report[64] = {};
    report[0] = uint8_t(length);
    std::copy_n(message, std::min<size_t>(length, 63), report + 1);
    qzsim::LinkAction action;
    for (qzsim::SimOutput& out : model_.HandleReport(report, sizeof report, &action))
        waiting_.push_back(std::move(out.report));
}

void ModelSource::Next(std::vector<uint8_t>& events)
{
    events.clear();
    if (waiting_.empty()) {
        events.push_back(kNothing);
    } else {
        const std::vector<uint8_t> report = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        const uint8_t n = report.empty() ? 0 : report[0];
        events.push_back(n);
        // A length byte the transport refuses is all that such a report gives.
        if (n < 64) {
            for (size_t i = 1; i <= n; ++i) events.push_back(i < report.size() ? report[i] : 0);
        }
    }
    recorded_.insert(recorded_.end(), events.begin(), events.end());
}

void Attach(AnswerSource* source)
{
    Source = source;
    Sent.clear();
    Input = Slot{};
    Tick = 1000;
    SetTickSource([] { return Tick += 1000; });
}

const std::vector<std::vector<uint8_t>>& Requests() { return Sent; }

}  // namespace fuzzdevice

using namespace fuzzdevice;

// ---- the door of the link ----

C_ThrRcv* ReceiveThread = nullptr;

int UsbOpen(int, int* error)
{
    *error = Source ? 0 : HID_ERR_NOT_CONNECTED;
    return Source ? 1 : 0;
}

int UsbClose(uint16_t, void*)
{
    Input = Slot{};
    return 1;
}

int UsbSend(const uint8_t* message, uint16_t length, int* error)
{
    *error = 0;
    if (!Source) {
        *error = HID_ERR_NOT_CONNECTED;
        return 0;
    }
    if (length >= 64) {
        *error = HID_ERR_TOO_LONG;
        return 0;
    }
    std::vector<uint8_t> m(kDeviceMessageSize, 0);
    std::copy_n(message, length, m.begin());
    m[0] = Sequence++;
    Sent.push_back(m);
    Source->Request(m.data(), length);
    return 1;
}

int UsbPoll(int* error)
{
    *error = 0;
    if (!Input.full) {
        if (!Source) return 0;
        std::vector<uint8_t> events;
        Source->Next(events);
        if (!TakeEvent(events)) return 0;
    }
    if (Input.error != 0) {
        *error = Input.error;
        Input = Slot{};
    }
    return 1;
}

int UsbFetch(uint8_t* message, uint16_t* length, int* error)
{
    *error = 0;
    *length = 0;
    const Slot taken = Input;
    Input = Slot{};
    // As the transport: a length byte of 64 or more is no report.
    if (!taken.full || taken.error != 0 || taken.report[0] >= 64) {
        *error = HID_ERR_NO_REPORT;
        return 0;
    }
    *length = taken.report[0];
    std::copy_n(taken.report + 1, *length, message);
    return 1;
}

// No receive thread: every answer is taken on the calling thread.
C_ThrRcv::C_ThrRcv(bool) {}
C_ThrRcv::~C_ThrRcv() = default;
void C_ThrRcv::Resume() { started_ = true; }
void C_ThrRcv::Terminate() { started_ = false; }
void C_ThrRcv::Execute() {}
