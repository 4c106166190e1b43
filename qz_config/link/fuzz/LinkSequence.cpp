#include "link/fuzz/LinkSequence.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "link/DeviceMessage.h"
#include "link/DeviceStatusRecord.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MainLoopStep.h"
#include "link/MessageQueue.h"
#include "testsupport/ImageStateReset.h"

namespace linkseq {
namespace {

constexpr uint8_t kDirect = 0x02, kStatus = 0x21;
constexpr uint8_t kStart = 1, kStepPos = 3, kStepNeg = 4, kStepStop = 5, kKoReset = 6, kStop = 7;
// Ticks a device may be gone before the program must show it offline: the ten silent ticks of
// an answer that does not come, and the tick that sends the request.
constexpr int kTicksToOffline = 12;
// Where the run marks the messages that the user queued (bytes the device does not read).
constexpr size_t kMarkerAt = 60;

bool IsMotion(const uint8_t* message)
{
    if (message[2] != kDirect) return false;
    switch (message[4]) {
    case 1:
    case 2:
    case kStepPos:
    case kStepNeg:
    case 8: return true;
    default: return false;
    }
}

uint16_t MarkerOf(const uint8_t* message) { return uint16_t(message[kMarkerAt] | (message[kMarkerAt + 1] << 8)); }

// One simulated device as the bus carries it.
struct Device {
    std::string identity;
    bool stepping = false;  // a step reached it and no stop since
    bool boot = false;      // runs its boot loader: answers status requests with an empty record, nothing else
    bool silent = false;    // takes every request and keeps it, answers none until it resumes
    std::deque<DeviceMessage> kept;
    std::deque<DeviceMessage> answers;  // on their way to the program
};

class Run {
public:
    explicit Run(Choices& choices) : choices_(choices)
    {
        devices_[0].identity = "device A";
        devices_[1].identity = "device B";
        port_.Open = [this](int* error) {
            *error = plugged_ >= 0 ? 0 : HID_ERR_NOT_CONNECTED;
            return plugged_ >= 0 ? 1 : 0;
        };
        port_.StartReceiving = [] {};
        port_.Send = [this](const uint8_t* message, uint16_t, int* error) { return Send(message, error); };
        port_.Poll = [this](int* error) { return Poll(error); };
        port_.Fetch = [this](uint8_t* message, uint16_t* length, int* error) { return Fetch(message, length, error); };
        port_.ReadVersion = [this](int online) {
            // The identity read fails on a device in its boot loader: the program keeps what it had.
            if (online && plugged_ >= 0 && !devices_[plugged_].boot) identified_ = devices_[plugged_].identity;
        };
        port_.ReadProfibusBlock = [](uint8_t*) { return 0; };
        port_.ReadFieldbusStatus = [](uint8_t*) { return 0; };
        port_.DeviceIdentity = [this] { return identified_; };
    }

    std::string Go(int events)
    {
        for (int i = 0; i < events && broken_.empty() && !choices_.Ended(); ++i) {
            Event(choices_.Below(24));
            Tick();
        }
        if (broken_.empty()) Settle();
        if (broken_.empty()) return {};
        std::string text = broken_ + "\nafter:";
        const size_t from = trail_.size() > 60 ? trail_.size() - 60 : 0;
        for (size_t i = from; i < trail_.size(); ++i) text += " " + trail_[i];
        return text;
    }

private:
    Choices& choices_;
    TLinkPort port_;
    Device devices_[2];
    int plugged_ = 0;            // the device on the bus, -1 none
    bool lossToReport_ = false;  // the link has the device's loss to report (until the loop polls)
    int receiveError_ = 0;       // a receive error to report at the next poll
    bool failNextWrite_ = false;
    bool loseNext_ = false;    // the device loses the next request it gets other than a stop
    bool refuseNext_ = false;  // the device refuses the next direct command other than a stop
    std::string identified_ = "device A";
    bool holding_ = false;  // the user holds a step button
    uint16_t lastMarker_ = 0, gapMarker_ = 0;
    int goneTicks_ = 0;     // ticks since the device last answered or took a request, while it is off the bus or silent
    bool fetched_ = false;  // an answer was taken in this tick
    bool sent_ = false;     // a request went out to the device in this tick
    std::string broken_;
    std::vector<std::string> trail_;

    void Break(const std::string& rule)
    {
        if (broken_.empty()) broken_ = rule;
    }
    Device* OnBus() { return plugged_ >= 0 ? &devices_[plugged_] : nullptr; }

    // ---- the user, through the windows ----
    DeviceMessage Command(uint8_t sub)
    {
        DeviceMessage m = MakeRequest(kDirect, 55);
        m[4] = sub;
        ++lastMarker_;
        m[kMarkerAt] = uint8_t(lastMarker_);
        m[kMarkerAt + 1] = uint8_t(lastMarker_ >> 8);
        return m;
    }
    // A click elsewhere takes the focus from a step button: the keyboard step ends.
    void EndHold()
    {
        if (!holding_) return;
        holding_ = false;
        QueueMessage(Command(kStepStop));
    }
    void Replace(uint8_t sub)
    {
        EndHold();
        const DeviceMessage m = Command(sub);
        ReplaceQueuedMessages(&m, 1);
    }

    // ---- the bus ----
    int Send(const uint8_t* message, int* error)
    {
        // A loss not yet taken in fails the send, as the link's own port does.
        if (plugged_ < 0 || lossToReport_) {
            lossToReport_ = false;
            *error = HID_ERR_NOT_CONNECTED;
            return 0;
        }
        if (failNextWrite_) {
            failNextWrite_ = false;
            *error = HID_ERR_WRITE_TIMEOUT;
            return 0;
        }
        if (!LinkState.DeviceOnline && IsMotion(message))
            Break("a motion command (" + std::to_string(message[4]) + ") went out while the device showed offline");
        const uint16_t marker = MarkerOf(message);
        if (marker != 0 && marker <= gapMarker_)
            Break("a command (" + std::to_string(message[4]) + ") queued before the link went down went out after it");
        if (message[2] == kDirect)
            trail_.push_back("sent:" + std::to_string(message[4]) + ">" + devices_[plugged_].identity.back());
        Device& d = devices_[plugged_];
        sent_ = true;
        DeviceMessage m;
        std::memcpy(m.data(), message, kDeviceMessageSize);
        // A lost stop is left out: nothing in an acknowledge ties it to its request, so the
        // late acknowledge of another command arriving just then could not be told from the
        // stop's own.
        if (loseNext_ && !(m[2] == kDirect && (m[4] == kStepStop || m[4] == kStop))) {
            loseNext_ = false;
            return 1;
        }
        if (d.silent)
            d.kept.push_back(m);
        else
            Take(d, m);
        return 1;
    }

    // The device carries out a request and answers it.
    void Take(Device& d, const DeviceMessage& m)
    {
        DeviceMessage answer = MakeRequest(m[2], 0);
        if (m[2] == kStatus) {
            answer[2] = 0x01;
            answer[3] = d.boot ? 0 : uint8_t(DeviceStatusRecord::kSize);
        } else if (m[2] == kDirect) {
            if (d.boot) return;  // the boot loader answers no command
            // A stop is never refused: the device can always stop.
            if (refuseNext_ && m[4] != kStepStop && m[4] != kStop) {
                refuseNext_ = false;
                answer[2] = 0x82;
                answer[3] = 3;
                answer[4] = 21;
                answer[5] = 3;
                d.answers.push_back(answer);
                return;
            }
            const uint8_t sub = m[4];
            if (IsMotion(m.data()) && d.stepping)
                Break(d.identity + " got a motion command (" + std::to_string(sub) +
                      ") while it was still stepping: its stop never came");
            if (sub == kStepPos || sub == kStepNeg) d.stepping = true;
            if (sub == kStepStop || sub == kStop) d.stepping = false;
            answer[3] = 1;
            answer[4] = sub;
        } else {
            return;
        }
        d.answers.push_back(answer);
    }

    int Poll(int* error)
    {
        *error = 0;
        if (lossToReport_) {
            *error = HID_ERR_NOT_CONNECTED;
            lossToReport_ = false;
            return 1;
        }
        if (receiveError_) {
            *error = receiveError_;
            receiveError_ = 0;
            return 1;
        }
        const Device* d = OnBus();
        return d && !d->answers.empty() ? 1 : 0;
    }

    int Fetch(uint8_t* message, uint16_t* length, int* error)
    {
        Device* d = OnBus();
        if (!d || d->answers.empty()) {
            *error = HID_ERR_NO_REPORT;
            return 0;
        }
        std::memcpy(message, d->answers.front().data(), kDeviceMessageSize);
        *length = uint16_t(kDeviceMessageSize);
        d->answers.pop_front();
        fetched_ = true;
        return 1;
    }

    void Unplug()
    {
        if (Device* d = OnBus()) {
            // What reached the device it carries out; its answers are lost with the link. (A stop
            // that never reaches its device is left out, as the lost request is: an acknowledge
            // that came late from before could not be told from the stop's own.)
            while (!d->kept.empty()) {
                Take(*d, d->kept.front());
                d->kept.pop_front();
            }
            d->answers.clear();
        }
        plugged_ = -1;
        lossToReport_ = true;
    }
    void Plug(int which)
    {
        if (plugged_ == which) return;
        Unplug();
        plugged_ = which;
    }
    void Resume(Device& d)
    {
        d.silent = false;
        while (!d.kept.empty()) {
            const DeviceMessage m = d.kept.front();
            d.kept.pop_front();
            Take(d, m);
        }
    }
    // The device restarts (into its boot loader or out of it): what it was doing ends.
    void Restart(Device& d, bool boot)
    {
        d.stepping = false;
        d.boot = boot;
        d.silent = false;
        d.kept.clear();
        d.answers.clear();
    }

    void Event(uint32_t what)
    {
        Device* d = OnBus();
        switch (what) {
        case 0:
            if (!holding_) {
                holding_ = true;
                QueueMessage(Command(choices_.Below(2) ? kStepPos : kStepNeg));
                trail_.push_back("press");
            }
            return;
        case 1:
        case 2:
            if (holding_) {
                holding_ = false;
                QueueMessage(Command(kStepStop));
                trail_.push_back("release");
            }
            return;
        case 3: Replace(kStart), trail_.push_back("GoPos"); return;
        case 4: Replace(kKoReset), trail_.push_back("KOReset"); return;
        case 5: Replace(kStop), trail_.push_back("Stop"); return;
        case 6:
            if (d) d->silent = true, trail_.push_back("silent");
            return;
        case 7:
        case 8:
            if (d) Resume(*d), trail_.push_back("resume");
            return;
        case 9: Unplug(), trail_.push_back("unplug"); return;
        case 10:
        case 11: {
            const int which = int(choices_.Below(2));
            Plug(which);
            trail_.push_back(which ? "plugB" : "plugA");
            return;
        }
        case 12:
            if (d) Restart(*d, true), trail_.push_back("boot");
            return;
        case 13:
            if (d && d->boot) Restart(*d, false), trail_.push_back("app");
            return;
        case 14: failNextWrite_ = true, trail_.push_back("writefails"); return;
        case 15: loseNext_ = true, trail_.push_back("lose"); return;
        case 16: refuseNext_ = true, trail_.push_back("refuse"); return;
        case 17: receiveError_ = HID_ERR_READ, trail_.push_back("readerror"); return;
        default: return;  // a tick and nothing else
        }
    }

    void Tick()
    {
        fetched_ = sent_ = false;
        const TMainLoopOutcome out = MainLoopStep(port_, TMainLoopInput{});
        if (out.WentOffline) {
            // The windows end a step with the link; what was queued so far is gone with it.
            holding_ = false;
            gapMarker_ = lastMarker_;
            trail_.push_back("OFFLINE");
        }
        if (out.WentOnline || out.Opened) trail_.push_back("ONLINE(" + identified_ + ")");
        if (out.BootChange) trail_.push_back(out.BootChange > 0 ? "BOOT" : "APP");
        const Device* d = OnBus();
        // Counted from the device's last answer, or from the last request it took: each request
        // gets its ten ticks.
        goneTicks_ = (!d || d->silent) && !fetched_ && !sent_ ? goneTicks_ + 1 : 0;
        if (goneTicks_ > kTicksToOffline && LinkState.DeviceOnline)
            Break("the device has been gone for " + std::to_string(goneTicks_) + " ticks and still shows online");
    }

    // The user lets go, every device comes back to its application in turn and answers: none may
    // still step.
    void Settle()
    {
        trail_.push_back("settle");
        if (holding_) Event(1), Tick();
        for (int which : {0, 1}) {
            Plug(which);
            Tick();
            Device& d = devices_[which];
            Resume(d);
            if (d.boot) Restart(d, false);
            // Late answers still on their way come first, one a tick; then the device's own.
            for (int i = 0; i < 100000 && broken_.empty() && d.answers.size() > 1; ++i) Tick();
            for (int i = 0; i < 40 && broken_.empty(); ++i) Tick();
            if (d.stepping) Break(d.identity + " still steps after the user let go and it answered again");
        }
    }
};

}  // namespace

std::string RunLinkSequence(Choices& choices, int events)
{
    ResetLinkAndIdentity();
    std::string result = Run(choices).Go(events);
    ResetLinkAndIdentity();
    return result;
}

}  // namespace linkseq
