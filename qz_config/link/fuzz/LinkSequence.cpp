#include "link/fuzz/LinkSequence.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "DeviceModel.h"
#include "link/DeviceCommands.h"
#include "link/DeviceMessage.h"
#include "link/DeviceStatusRecord.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MainLoopStep.h"
#include "link/MessageQueue.h"
#include "link/fuzz/ScriptedBus.h"
#include "testsupport/ImageStateReset.h"

namespace linkseq {
namespace {

constexpr uint8_t kDirect = 0x02, kStatus = 0x21;
constexpr uint8_t kStart = 1, kStepPos = 3, kStepNeg = 4, kStepStop = 5, kKoReset = 6, kStop = 7;
// The main loop's intervals as the windows set them: not opened, online, offline.
constexpr uint32_t kNotOpenedMs = 700, kOnlineMs = 120, kOfflineMs = 800;
// Ticks without an answer at which the program shows the device offline.
constexpr int kAnswerTicks = 10;
// The longest the loop itself waits for an answer: its ten ticks while online.
constexpr uint32_t kLoopBoundMs = kAnswerTicks * kOnlineMs;
// Ticks after the last trouble on the link (and the user's last command) by which a device that
// answers in time is online again, and its stop, owed since the link lost it during a step, has
// reached it: the link's ten ticks for an answer that does not come, the tick that asks again,
// nine for a slow answer and the tick that takes it; then the tick of the stop.
constexpr int kBackOnlineTicks = 21, kStandsTicks = 22;
// Ticks after the last trouble from which every answer in flight is one the device gives in time.
constexpr int kInTimeTicks = 12;
// Pause of the transport between attempts to find a lost device.
constexpr uint32_t kReconnectPauseMs = 1000;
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
bool IsStop(const uint8_t* m) { return m[2] == kDirect && (m[4] == kStepStop || m[4] == kStop); }
uint8_t TypeOf(const DeviceMessage& m) { return m[2] & 0x0F; }

uint16_t MarkerOf(const uint8_t* message) { return uint16_t(message[kMarkerAt] | (message[kMarkerAt + 1] << 8)); }

// A request as the device took it: which request of the run it was.
struct Request {
    DeviceMessage message;
    uint32_t id = 0;
    bool transaction = false;  // a transaction's, not the main loop's
    bool keepStop = false;     // a stop kept while an acknowledge was on its way: it is never lost
};

// An answer on its way to the program, and the request it answers.
struct Answer {
    DeviceMessage message;
    uint32_t request = 0;
    uint32_t at = 0;    // when it reaches the input slot
    bool late = false;  // later than the device answers in time
    bool transaction = false;
};

// One simulated device as the bus carries it. Status requests and direct commands it answers
// here; every other request (the identity reads, the windows' reads) its simulated device does.
struct Device {
    std::string name;
    qzsim::DeviceModel* model = nullptr;
    bool stepping = false;      // a step reached it and no stop since
    bool steppedKnown = false;  // ..while the program knew it for what it is, and has not mistaken a device since
    std::string key;            // who it is, as the program reads it when every answer reaches it
    bool boot = false;          // runs its boot loader: answers status requests with an empty record, nothing else
    bool silent = false;        // takes every request and keeps it, answers none until it resumes
    uint32_t latency = 1;       // how long it takes to answer
    std::deque<Request> kept;
    std::vector<Answer> onTheWay;
};

// The simulated devices behind A and B: two of the same kind with other identification numbers.
// They only answer reads here, so that every run shares them.
qzsim::DeviceModel& SimulatedDevice(int k)
{
    static std::unique_ptr<qzsim::DeviceModel> models[2];
    if (!models[k]) {
        qzsim::DeviceProfile profile = qzsim::MakeProfile("standard");
        profile.controlUnitId += uint32_t(k);
        profile.scannerId += uint32_t(k);
        models[k] = std::make_unique<qzsim::DeviceModel>(profile);
    }
    return *models[k];
}

class Run final : public scriptedbus::Bus {
public:
    Run(Choices& choices, const Options& options) : choices_(choices), options_(options)
    {
        devices_[0].name = "A";
        devices_[1].name = "B";
        devices_[0].model = &SimulatedDevice(0);
        devices_[1].model = &SimulatedDevice(1);
        // The link's own port, its calls marked as the main loop's.
        const TLinkPort& real = DeviceLinkPort();
        port_ = real;
        port_.Send = [this, &real](const uint8_t* message, uint16_t length, int* error) {
            LoopIo io(*this);
            return real.Send(message, length, error);
        };
        port_.Poll = [this, &real](int* error) {
            LoopIo io(*this);
            polled_ = true;
            return real.Poll(error);
        };
        port_.Fetch = [this, &real](uint8_t* message, uint16_t* length, int* error) {
            LoopIo io(*this);
            return real.Fetch(message, length, error);
        };
        port_.ReadVersion = [this, &real](int online) {
            identityRead_ = true;
            readAsked_ = false;
            readClean_ = true;
            const int reading = plugged_;
            real.ReadVersion(online);
            identityRead_ = txWaiting_ = false;
            if (online && readAsked_) {
                askedInTick_ = true;
                if (bootRecordInTick_)
                    Break("the program read the identity of a device that had just answered from its boot loader");
            }
            if (!online || reading < 0 || plugged_ != reading) return;
            // What a read that every answer reached makes of the device is who it is; a read
            // that failed, or one that did not ask the device at all, may leave the program
            // another idea of it, and then whom it owes a stop is open.
            Device& read = devices_[reading];
            if (readAsked_ && readClean_ && read.key.empty()) read.key = real.DeviceIdentity();
            const bool right = !read.key.empty() && real.DeviceIdentity() == read.key;
            identified_ = right ? reading : -1;
            if (!right)
                for (Device& d : devices_) d.steppedKnown = false;
        };
        // The transport's own view, which the settling before a transaction reads: whether it
        // holds the device (set here as the bus opens, loses and finds it again), and how many
        // reports the input slot has lost to newer ones.
        HidConnected = 0;
        scriptedbus::Attach(this);
        SetTickSource([this] { return now_; });
    }
    ~Run() override
    {
        scriptedbus::Attach(nullptr);
        SetTickSource(nullptr);
    }

    std::string Go(int events)
    {
        for (int i = 0; i < events && broken_.empty() && !choices_.Ended(); ++i) {
            if (calm_ > 0) {
                --calm_;
                const uint32_t what = choices_.Below(16);
                if (what < kUserEvents) Event(what);
            } else if (readNext_) {
                readNext_ = false;
                Event(6);
            } else {
                Event(choices_.Below(32));
            }
            if (broken_.empty()) Tick();
        }
        if (broken_.empty()) Settle();
        if (broken_.empty()) return {};
        std::string text = broken_ + "\nafter:";
        const size_t from = trail_.size() > 80 ? trail_.size() - 80 : 0;
        for (size_t i = from; i < trail_.size(); ++i) text += " " + trail_[i];
        return text;
    }

    // ---- the bus behind the link's door ----
    int Open(int* error) override
    {
        *error = plugged_ >= 0 ? 0 : HID_ERR_NOT_CONNECTED;
        if (plugged_ < 0) return 0;
        connected_ = true;
        HidConnected = 1;
        return 1;
    }

    int Send(const uint8_t* message, uint16_t, int* error) override
    {
        *error = 0;
        if (identityRead_) readAsked_ = true;
        if (!connected_ || plugged_ < 0) {
            *error = HID_ERR_NOT_CONNECTED;
            readClean_ = false;
            return 0;
        }
        if (failNextWrite_ || writesFail_) {
            failNextWrite_ = false;
            Trouble();
            if (identityRead_) readClean_ = false;
            *error = HID_ERR_WRITE_TIMEOUT;
            return 0;
        }
        Device& d = devices_[plugged_];
        Request r;
        std::memcpy(r.message.data(), message, kDeviceMessageSize);
        r.id = ++requests_;
        idleMs_ = 0;
        if (loopIo_) tookRequest_ = true, loopRequest_ = r.id;
        if (loopIo_) {
            CheckLoopSend(r.message);
            if (r.message[2] == kDirect) trail_.push_back("sent:" + std::to_string(r.message[4]) + ">" + d.name);
            if (IsStop(r.message.data()) && MarkerOf(r.message.data()) == 0) {
                if (owedStopAnswered_)
                    Break("the owed stop went out again after the device had acknowledged it, while "
                          "nothing went wrong on the link");
                owedStopRequest_ = r.id;
            }
            // (A step that goes out may leave a debt of its own.)
            if (r.message[2] == kDirect && (r.message[4] == kStepPos || r.message[4] == kStepNeg))
                owedStopAnswered_ = false;
        } else {
            txRequest_ = r.id;
            txWaiting_ = true;
            r.transaction = true;
        }
        Deliver(d, r);
        return 1;
    }

    int Poll(int* error) override
    {
        *error = 0;
        if (readsFail_) slot_.status = HID_ERR_READ;
        if (slot_.status != 0) {
            *error = slot_.status;
            slot_.status = 0;
            slot_.full = false;
            lostLoopAnswer_ = 0;  // (what replaced the loop's answer is gone unread too)
            idleMs_ = 0;
            if (!loopIo_) txWaiting_ = false;
            if (identityRead_) readClean_ = false;
            return 1;
        }
        return slot_.full ? 1 : 0;
    }

    int Fetch(uint8_t* message, uint16_t* length, int* error) override
    {
        *error = 0;
        *length = 0;
        if (!slot_.full) {
            *error = HID_ERR_NO_REPORT;
            return 0;
        }
        slot_.full = false;
        std::memcpy(message, slot_.answer.message.data(), kDeviceMessageSize);
        *length = uint16_t(kDeviceMessageSize);
        lastAnswerTick_ = tick_;
        answered_ = true;
        if (owedStopRequest_ != 0 && slot_.answer.request == owedStopRequest_) owedStopAnswered_ = true;
        if (loopIo_ && TypeOf(slot_.answer.message) == 1 && slot_.answer.message[3] == 0) bootRecordInTick_ = true;
        idleMs_ = 0;
        if (!loopIo_) {
            txWaiting_ = false;
            txTaken_ = slot_.answer.request;
            if (identityRead_ && txTaken_ != txRequest_) readClean_ = false;
        }
        return 1;
    }

    void WaitForActivity(int milliseconds) override
    {
        if (slot_.full || slot_.status != 0) return;
        // A wait that goes on for nothing: the program waits on after the loop's own bound.
        if (!txWaiting_ && blockedMs_ > kLoopBoundMs + kWaitSliceMs && options_.tickBound)
            Break(std::string(tick_ == tickOfWaits_ ? "a tick" : "a window's read") +
                  " blocked the program for more than " + std::to_string(blockedMs_) + " ms");
        // The settling waits neither for a device that is gone nor for a status answer that the
        // input slot has lost to a newer report.
        if (!txWaiting_ && !connected_ && options_.tickBound)
            Break("the settling before a transaction waited for a device that is gone");
        if (!txWaiting_ && options_.tickBound && LinkState.StatusAnswerPending && lostLoopAnswer_ != 0 &&
            lostLoopAnswer_ == loopRequest_)
            Break("the settling before a transaction waited for a status answer that the input slot had lost");
        // Nothing changes before the next arrival or attempt to find the device: a wait that
        // has looked for nothing for a while lets the clock run on in longer steps (at most a
        // sixteenth of the time it has waited so far), up to that next happening.
        const uint32_t step = std::max(uint32_t(std::max(milliseconds, 1)), idleMs_ / 16);
        uint32_t to = now_ + step;
        const uint32_t next = NextHappening();
        if (int32_t(next - to) < 0) to = next;
        const uint32_t waited = to - now_;
        if (!txWaiting_) blockedMs_ += waited;
        idleMs_ += waited;
        AdvanceTo(to);
    }

private:
    static constexpr uint32_t kUserEvents = 7;
    static constexpr uint32_t kWaitSliceMs = 2;

    // Marks the port's calls as the main loop's for as long as it lives.
    struct LoopIo {
        explicit LoopIo(Run& run) : run_(run) { run_.loopIo_ = true; }
        ~LoopIo() { run_.loopIo_ = false; }
        Run& run_;
    };

    // The transport's one input slot, and the receive status it reports first.
    struct Slot {
        bool full = false;
        Answer answer;
        int status = 0;
    };

    Choices& choices_;
    const Options options_;
    TLinkPort port_;
    Device devices_[2];
    int plugged_ = 0;         // the device on the bus, -1 none
    bool connected_ = false;  // the transport holds the device open
    uint32_t nextAttempt_ = 0;
    Slot slot_;
    uint32_t now_ = 1000;  // the modelled clock
    uint32_t interval_ = kNotOpenedMs;
    uint32_t requests_ = 0;
    int tick_ = 0;
    bool loopIo_ = false;
    bool polled_ = false;
    // The transactions: the last request one sent, whether it still waits for an answer, the
    // request whose answer it last took.
    uint32_t txRequest_ = 0, txTaken_ = 0;
    uint32_t loopRequest_ = 0;  // the last request the main loop sent
    bool txWaiting_ = false;
    bool identityRead_ = false;    // the link reads the device's identity
    bool readAsked_ = false;       // ..and asked the device
    bool readClean_ = false;       // ..which answered every read in time
    int identified_ = -1;          // the device the program read the identity of last (-1 none, or a read failed)
    uint32_t blockedMs_ = 0;       // waited in this tick other than by a transaction for its own answer
    uint32_t idleMs_ = 0;          // waited since anything last happened on the bus
    int tickOfWaits_ = 0;          // the tick whose waits are counted (else a window's)
    uint32_t lostLoopAnswer_ = 0;  // the loop's request whose answer a newer report replaced unread
    int queueMoved_ = 0;           // the last tick that ended with the queue empty or shorter
    int32_t queueCount_ = 0;
    bool behindNext_ = false;    // a late answer is to come right behind the loop's next answer
    bool readNext_ = false;      // ..and a window reads next
    bool loseStopNext_ = false;  // the device loses the loop's next stop
    // The last stop of the loop's own (an owed one) since the device last answered again, and
    // whether the program took its acknowledge.
    uint32_t owedStopRequest_ = 0;
    bool owedStopAnswered_ = false;
    bool askedInTick_ = false;       // the identity read of this tick asked the device
    bool bootRecordInTick_ = false;  // the loop took an empty status record (the boot loader's) in this tick
    // Faults.
    bool failNextWrite_ = false, writesFail_ = false, readsFail_ = false;
    bool loseNext_ = false;  // the device loses the next request it gets
    bool losing_ = false;    // the device loses a request now and then
    bool sluggish_ = false;  // the device answers late now and then
    int plugLater_ = -1;     // the device that comes onto the bus at plugAt_ (-1 none)
    uint32_t plugAt_ = 0;
    bool unplugLater_ = false;  // the device leaves the bus at unplugAt_
    uint32_t unplugAt_ = 0;
    bool refuseNext_ = false;  // the device refuses the next direct command other than a stop
    bool lateNext_ = false;    // the device's next answer comes late
    int identityFailIn_ = -1;  // the device's identity reads to go before one fails (-1 none)
    int calm_ = 0;             // events to come that leave the devices and the link alone
    // The rules' bookkeeping.
    bool holding_ = false;  // the user holds a step button
    uint16_t lastMarker_ = 0, gapMarker_ = 0;
    std::vector<bool> markersSent_ = std::vector<bool>(1, false);
    int lastAnswerTick_ = 0;       // the tick in which (or after which) the program last took an answer
    bool answered_ = false;        // an answer was taken since the last tick's check
    bool tookRequest_ = false;     // a request of the loop's reached the device in this tick
    int unpolledSinceAnswer_ = 0;  // ticks since then that did not poll
    int lastTrouble_ = 0;          // the last tick in which the link was in trouble
    int lastCommand_ = 0;          // the last tick before which the user queued a command
    int letGo_ = 0;                // the last tick before which the user let go of a step
    int queueBusy_ = 0;            // the last tick that ended with commands queued
    std::string broken_;
    std::vector<std::string> trail_;

    void Break(const std::string& rule)
    {
        if (broken_.empty()) broken_ = rule;
    }
    Device* OnBus() { return plugged_ >= 0 ? &devices_[plugged_] : nullptr; }
    void Trouble()
    {
        lastTrouble_ = tick_;
        owedStopAnswered_ = false;  // (the stop may be owed anew when an answer did not come)
    }
    int SoundTicks() const { return tick_ - lastTrouble_; }
    int QuietTicks() const { return tick_ - std::max(lastTrouble_, lastCommand_); }

    // ---- modelled time ----
    uint32_t NextHappening()
    {
        uint32_t next = now_ + 0x40000000u;
        if (Device* d = OnBus())
            for (const Answer& a : d->onTheWay)
                if (int32_t(a.at - next) < 0) next = a.at;
        if (!connected_ && int32_t(nextAttempt_ - next) < 0) next = nextAttempt_;
        if (plugLater_ >= 0 && int32_t(plugAt_ - next) < 0) next = plugAt_;
        if (unplugLater_ && int32_t(unplugAt_ - next) < 0) next = unplugAt_;
        return next;
    }

    // The clock runs on to `to`: answers reach the input slot and the transport finds a device
    // that is back, in their order.
    void AdvanceTo(uint32_t to)
    {
        for (;;) {
            const uint32_t next = NextHappening();
            if (int32_t(next - to) > 0) break;
            now_ = std::max(now_, next);
            if (unplugLater_ && unplugAt_ == next) {
                trail_.push_back("gone");
                unplugLater_ = false;
                const int back = plugLater_;
                Unplug();
                plugLater_ = back;
                continue;
            }
            if (plugLater_ >= 0 && plugAt_ == next) {
                trail_.push_back(plugLater_ ? "backB" : "backA");
                Plug(plugLater_);
                plugLater_ = -1;
                continue;
            }
            if (!connected_ && nextAttempt_ == next) {
                if (plugged_ >= 0) {
                    connected_ = true;
                    HidConnected = 1;
                    slot_.status = 0;  // a reconnection clears the loss report
                } else {
                    nextAttempt_ += kReconnectPauseMs;
                }
                continue;
            }
            Device& d = devices_[plugged_];
            auto first = std::min_element(d.onTheWay.begin(), d.onTheWay.end(),
                                          [](const Answer& a, const Answer& b) { return int32_t(a.at - b.at) < 0; });
            const Answer a = *first;
            d.onTheWay.erase(first);
            Arrive(a);
        }
        if (int32_t(to - now_) > 0) now_ = to;
    }

    void Arrive(const Answer& a)
    {
        if (!connected_) return;
        if (a.transaction && !(txWaiting_ && a.request == txRequest_) && !options_.answersTiedToRequests) return;
        if (readsFail_) {
            slot_.status = HID_ERR_READ;
            return;
        }
        // The newest report replaces one not yet fetched.
        if (slot_.full) ++HidReportsReplaced;
        if (slot_.full && !slot_.answer.transaction && slot_.answer.request == loopRequest_)
            lostLoopAnswer_ = loopRequest_;
        if (slot_.full || a.late) Trouble();
        slot_.full = true;
        slot_.answer = a;
    }

    // ---- the devices ----
    bool LateOnItsWay()
    {
        const Device* d = OnBus();
        return d && std::any_of(d->onTheWay.begin(), d->onTheWay.end(), [](const Answer& a) { return a.late; });
    }

    // Whether the rules hold the link to stop this stepping device.
    bool StopOwedFor(const Device& d) const { return d.steppedKnown || options_.stopWhateverTheIdentityRead; }

    bool AckOnItsWay(const Device& d) const
    {
        for (const Answer& a : d.onTheWay)
            if (TypeOf(a.message) == 2) return true;
        for (const Request& r : d.kept)
            if (r.message[2] == kDirect) return true;
        return slot_.full && TypeOf(slot_.answer.message) == 2;
    }

    void Deliver(Device& d, const Request& r)
    {
        // A lost stop is left out while an acknowledge is on its way: nothing in an acknowledge
        // ties it to its request, so that late acknowledge could not be told from the stop's own.
        if (identityRead_) readAsked_ = true;
        const bool loseStop = loseStopNext_ && loopIo_ && IsStop(r.message.data());
        const bool lose = loseNext_ || loseStop || (losing_ && choices_.Below(3) == 0);
        if (lose && !(IsStop(r.message.data()) && AckOnItsWay(d))) {
            loseNext_ = false;
            readClean_ = false;
            Trouble();
            trail_.push_back("lost");
            if (loseStop) {
                loseStopNext_ = false;
                behindNext_ = true;
                BringLateAnswerBehind(d, now_ + d.latency + 1);
            }
            return;
        }
        if (d.silent) {
            Trouble();
            readClean_ = false;
            const bool keepStop = IsStop(r.message.data()) && AckOnItsWay(d);
            d.kept.push_back(r);
            d.kept.back().keepStop = keepStop;
            return;
        }
        Take(d, r);
    }

    void AnswerWith(Device& d, const Request& r, const DeviceMessage& answer)
    {
        uint32_t delay = d.latency;
        const bool late = lateNext_ || (sluggish_ && choices_.Below(4) == 0);
        if (late) {
            readClean_ = false;
            lateNext_ = false;
            Trouble();
            delay = (10 + choices_.Below(91)) * kOnlineMs;  // up to twelve seconds
        }
        d.onTheWay.push_back(Answer{answer, r.id, now_ + delay, late, r.transaction});
        if (!r.transaction && !late) BringLateAnswerBehind(d, now_ + delay + 1);
    }

    // A late answer on its way, if any, reaches the input slot at `at` (right behind the loop's).
    void BringLateAnswerBehind(Device& d, uint32_t at)
    {
        if (!behindNext_) return;
        behindNext_ = false;
        for (Answer& a : d.onTheWay)
            if (a.late && !a.transaction) {
                a.at = at;
                readNext_ = true;
                return;
            }
    }

    // The device carries out a request and answers it.
    void Take(Device& d, const Request& r)
    {
        const DeviceMessage& m = r.message;
        if (m[2] == kStatus) {
            DeviceMessage answer = MakeRequest(0x01, d.boot ? 0 : uint8_t(DeviceStatusRecord::kSize));
            AnswerWith(d, r, answer);
            return;
        }
        if (d.boot) {
            if (m[2] == kDirect) Trouble();  // the boot loader answers nothing else
            readClean_ = false;
            return;
        }
        if (m[2] == kDirect) {
            // A stop is never refused: the device can always stop.
            if (refuseNext_ && !IsStop(m.data())) {
                refuseNext_ = false;
                DeviceMessage answer = MakeRequest(0x82, 3);
                answer[4] = 21;
                answer[5] = 3;
                AnswerWith(d, r, answer);
                return;
            }
            const uint8_t sub = m[4];
            if (IsMotion(m.data()) && d.stepping && StopOwedFor(d))
                Break("device " + d.name + " got a motion command (" + std::to_string(sub) +
                      ") while it was still stepping: its stop never came");
            if (sub == kStepPos || sub == kStepNeg) {
                d.stepping = true;
                d.steppedKnown = identified_ == int(&d - devices_);
            }
            if (sub == kStepStop || sub == kStop) d.stepping = false;
            DeviceMessage answer = MakeRequest(kDirect, 1);
            answer[4] = sub;
            AnswerWith(d, r, answer);
            return;
        }
        // An identity read (or a window's read) that fails: refused, or answered with an answer of
        // another type.
        if (identityRead_ && identityFailIn_ >= 0 && identityFailIn_-- == 0) {
            trail_.push_back("idfail");
            readClean_ = false;
            DeviceMessage answer = MakeRequest(uint8_t((m[2] & 0x0F) | kAnswerErrorBit), 3);
            answer[4] = 6;
            answer[5] = 3;
            if (choices_.Below(2)) answer = MakeRequest(0x01, uint8_t(DeviceStatusRecord::kSize));
            AnswerWith(d, r, answer);
            return;
        }
        uint8_t report[64] = {uint8_t(kDeviceMessageSize)};
        std::memcpy(report + 1, m.data(), kDeviceMessageSize);
        qzsim::LinkAction action;
        for (const qzsim::SimOutput& out : d.model->HandleReport(report, sizeof report, &action)) {
            DeviceMessage answer;
            const size_t n = out.report.empty() ? 0 : std::min<size_t>(out.report[0], kDeviceMessageSize);
            if (n + 1 <= out.report.size()) std::memcpy(answer.data(), out.report.data() + 1, n);
            AnswerWith(d, r, answer);
        }
    }

    // The device leaves the bus: what reached it it carries out or loses; its answers are lost
    // with the link, and the transport reports the loss.
    void Unplug()
    {
        if (Device* d = OnBus()) {
            // (A stop kept while an acknowledge was on its way is carried out: that acknowledge may
            // have been taken for the stop's own.)
            bool carriedOut = choices_.Below(2) != 0;
            for (const Request& r : d->kept) carriedOut = carriedOut || r.keepStop;
            while (!d->kept.empty()) {
                if (carriedOut) Take(*d, d->kept.front());
                d->kept.pop_front();
            }
            d->onTheWay.clear();
        }
        Trouble();
        plugged_ = -1;
        if (connected_) {
            connected_ = false;
            ++HidLossCount;
            HidConnected = 0;
            slot_.status = HID_ERR_NOT_CONNECTED;
            nextAttempt_ = now_ + kReconnectPauseMs;
        }
    }
    void Plug(int which)
    {
        plugLater_ = -1;
        if (plugged_ == which) return;
        Unplug();
        plugged_ = which;
    }
    void Resume(Device& d)
    {
        if (!d.silent) return;
        d.silent = false;
        Trouble();
        while (!d.kept.empty()) {
            const Request r = d.kept.front();
            d.kept.pop_front();
            Take(d, r);
        }
    }
    // The device restarts (into its boot loader or out of it): what it was doing ends.
    void Restart(Device& d, bool boot)
    {
        Trouble();
        d.stepping = false;
        d.boot = boot;
        d.silent = false;
        d.kept.clear();
        d.onTheWay.clear();
    }

    // ---- the user, through the windows ----
    DeviceMessage Command(uint8_t sub)
    {
        lastCommand_ = tick_;
        if (sub == kStepStop) letGo_ = tick_;
        DeviceMessage m = MakeRequest(kDirect, 55);
        m[4] = sub;
        ++lastMarker_;
        markersSent_.push_back(false);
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

    // A window reads a parameter from the device, as the dialogs do while the device shows
    // online in its application.
    void WindowRead()
    {
        if (!LinkState.DeviceOnline || MainFlags.BootState) return;
        // Without the bound on the settling, no read starts while the loop waits for an answer
        // that is not on its way: the settling would wait its whole time, and what it then
        // leaves behind is that bound's to check.
        const auto answersLoop = [this](const Answer& a) { return a.request == loopRequest_; };
        const bool answerComing =
            (slot_.full && answersLoop(slot_.answer)) ||
            (OnBus() && std::any_of(OnBus()->onTheWay.begin(), OnBus()->onTheWay.end(), answersLoop));
        if (!options_.tickBound && (LinkState.StatusAnswerPending || LinkState.AckPending) && !answerComing) return;
        static const uint16_t kParameters[] = {28, 66, 75, 77};
        const uint16_t id = kParameters[choices_.Below(4)];
        trail_.push_back("read" + std::to_string(id));
        // (A late acknowledge taken for the next command's shifts the acknowledges after it for
        // as long as commands follow one another: nothing in an acknowledge ties it to its
        // request. So the user's commands, too, must have settled.)
        // (The loop is behind when an answer to one of its earlier requests is still to come, or
        // one sits in the input slot while it waits for none.)
        const auto earlier = [this](const Answer& a) { return !a.transaction && a.request != loopRequest_; };
        const bool loopBehind =
            (slot_.full && (earlier(slot_.answer) || (!LinkState.StatusAnswerPending && !LinkState.AckPending))) ||
            (OnBus() && std::any_of(OnBus()->onTheWay.begin(), OnBus()->onTheWay.end(), earlier));
        bool inTime = QuietTicks() >= kInTimeTicks && OnBus() && !OnBus()->silent && !OnBus()->boot &&
                      !LateOnItsWay() && (options_.answersTiedToRequests || !loopBehind);
        StartWaits();
        tickOfWaits_ = -1;
        txTaken_ = 0;
        const uint32_t requestsBefore = requests_;
        uint8_t value[4] = {};
        ErrorInfo error{};
        const int ok = ReadDeviceParameter(id, 4, value, &error);
        txWaiting_ = false;
        inTime = inTime && QuietTicks() >= kInTimeTicks;  // (nothing went wrong on the way either)
        if (ok && (txRequest_ <= requestsBefore || txTaken_ != txRequest_))
            Break("a window's read took an answer that was not its own");
        if (!ok && inTime)
            Break("a window's read of a device that answers in time failed (code " + std::to_string(error.code) + ")");
    }

    // ---- the loop ----
    void CheckLoopSend(const DeviceMessage& m)
    {
        if ((!LinkState.DeviceOnline || MainFlags.BootState) && IsMotion(m.data()))
            Break("a motion command (" + std::to_string(m[4]) + ") went out while the device showed " +
                  (LinkState.DeviceOnline ? "its boot loader" : "offline"));
        const uint16_t marker = MarkerOf(m.data());
        if (marker == 0) return;
        if (marker <= gapMarker_)
            Break("a command (" + std::to_string(m[4]) + ") queued before the link went down went out after it");
        if (marker < markersSent_.size()) {
            if (markersSent_[marker])
                Break("a command (" + std::to_string(m[4]) + ") the user gave once went out twice");
            markersSent_[marker] = true;
        }
    }

    void StartWaits()
    {
        blockedMs_ = idleMs_ = 0;
        txWaiting_ = false;
    }

    void Event(uint32_t what)
    {
        Device* d = OnBus();
        switch (what) {
        // The user.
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
        case 6: WindowRead(); return;
        // The devices.
        case 7:
            if (d) d->silent = true, Trouble(), trail_.push_back("silent");
            return;
        case 8:
        case 9:
            if (d && d->silent) Resume(*d), trail_.push_back("resume");
            return;
        case 10: Unplug(), trail_.push_back("unplug"); return;
        case 25:
            // The device leaves the bus within the next second and a half, and it or the other
            // comes back within two and a half seconds after (also while the program waits in a
            // transaction).
            if (!d) return;
            unplugLater_ = true;
            unplugAt_ = now_ + choices_.Below(1500);
            plugLater_ = int(choices_.Below(2));
            plugAt_ = unplugAt_ + choices_.Below(2500);
            trail_.push_back("replug");
            return;
        case 27: sluggish_ = !sluggish_, trail_.push_back(sluggish_ ? "sluggish" : "brisk"); return;
        case 26: losing_ = !losing_, trail_.push_back(losing_ ? "losing" : "keeping"); return;
        case 11:
        case 12: {
            const int which = int(choices_.Below(2));
            Plug(which);
            trail_.push_back(which ? "plugB" : "plugA");
            return;
        }
        case 13:
            if (d) Restart(*d, true), trail_.push_back("boot");
            return;
        case 14:
            if (d && d->boot) Restart(*d, false), trail_.push_back("app");
            return;
        case 15: loseNext_ = true, trail_.push_back("lose"); return;
        case 16: refuseNext_ = true, trail_.push_back("refuse"); return;
        case 17: lateNext_ = true, trail_.push_back("late"); return;
        case 18:
            if (d) {
                // At once (the answer is there before the next look), or 2 to 9 ticks.
                const uint32_t ticks = choices_.Below(10);
                d->latency = ticks < 2 ? 1 : ticks * kOnlineMs;
                trail_.push_back("latency" + std::to_string(ticks < 2 ? 0 : ticks));
            }
            return;
        case 19:
            if (options_.stopWhateverTheIdentityRead) {
                identityFailIn_ = int(choices_.Below(12));
                trail_.push_back("idfails" + std::to_string(identityFailIn_));
            }
            return;
        // The link.
        case 20: failNextWrite_ = true, trail_.push_back("writefails"); return;
        case 21: slot_.status = HID_ERR_READ, Trouble(), trail_.push_back("readerror"); return;
        case 22: writesFail_ = !writesFail_, trail_.push_back(writesFail_ ? "writesfail" : "writesok"); return;
        case 23: readsFail_ = !readsFail_, trail_.push_back(readsFail_ ? "readsfail" : "readsok"); return;
        case 24:
            // The devices and the link behave for a while: what keeps failing stops failing, a
            // device comes back onto the bus or answers again.
            calm_ = 10 + int(choices_.Below(30));
            trail_.push_back("calm" + std::to_string(calm_));
            writesFail_ = readsFail_ = losing_ = sluggish_ = unplugLater_ = false;
            if (!d) Plug(int(choices_.Below(2)));
            if (Device* on = OnBus()) {
                Resume(*on);
                if (on->boot && choices_.Below(2)) Restart(*on, false);
            }
            return;
        case 28:
            // A late answer on its way reaches the input slot right behind the answer to the
            // loop's next request, and a window reads from the device before the loop looks again;
            // or the next answer comes late and the device loses the loop's next stop, and that late
            // answer comes in place of the stop's acknowledge.
            if (choices_.Below(2)) {
                lateNext_ = loseStopNext_ = true;
                trail_.push_back("stoplost-behind");
            } else {
                behindNext_ = true;
                trail_.push_back("behind");
            }
            return;
        default: return;  // a tick and nothing else
        }
    }

    void Tick()
    {
        ++tick_;
        const Device* d = OnBus();
        // (A command that reached a boot loader waits for an acknowledge that never comes.)
        if (!d || d->silent || !connected_ || writesFail_ || readsFail_ || losing_ || sluggish_ || unplugLater_ ||
            plugLater_ >= 0 || (d->boot && LinkState.AckPending))
            Trouble();
        polled_ = tookRequest_ = askedInTick_ = bootRecordInTick_ = false;
        StartWaits();
        tickOfWaits_ = tick_;
        const uint32_t start = now_;
        const TMainLoopOutcome out = MainLoopStep(port_, TMainLoopInput{});
        if (out.Opened || out.WentOnline) interval_ = kOnlineMs;
        if (out.WentOffline) {
            interval_ = kOfflineMs;
            // The windows end a step with the link; what was queued so far is gone with it.
            holding_ = false;
            letGo_ = tick_;
            gapMarker_ = lastMarker_;
            trail_.push_back("OFFLINE");
            if (SoundTicks() > kInTimeTicks)
                Break("the device went offline though it answered every request in time for " +
                      std::to_string(SoundTicks()) + " ticks");
        }
        if (out.WentOnline || out.Opened) trail_.push_back("ONLINE");
        if (out.BootChange) trail_.push_back(out.BootChange > 0 ? "BOOT" : "APP");
        if (out.WentOnline || out.WentOffline || out.Opened || out.BootChange) {
            owedStopRequest_ = 0;
            owedStopAnswered_ = false;
        }
        if (out.BootChange < 0 && !askedInTick_)
            Break("the application back from the boot loader was not asked who it is");
        // (The queue moves on: a command answered in time leaves it within the ticks of a slow answer.)
        if (MessageQueue.Count == 0 || MessageQueue.Count < queueCount_) queueMoved_ = tick_;
        queueCount_ = MessageQueue.Count;
        const int queueStill = tick_ - std::max(queueMoved_, std::max(lastTrouble_, lastCommand_));
        if (LinkState.DeviceOnline && !MainFlags.BootState && OnBus() && queueStill >= kBackOnlineTicks)
            Break("the user's commands have not moved for " + std::to_string(queueStill) +
                  " ticks while the device answers in time");

        // The tenth tick without an answer (a tick that does not poll adds one, twice at most). The
        // device's first opening counts as an answer.
        if (out.Opened || (tookRequest_ && !options_.countFromLastAnswer)) lastAnswerTick_ = tick_, answered_ = true;
        if (answered_) {
            answered_ = false;
            unpolledSinceAnswer_ = 0;
        }
        if (lastAnswerTick_ != tick_ && !polled_) ++unpolledSinceAnswer_;
        const int silentTicks = tick_ - lastAnswerTick_;
        if (LinkState.DeviceOnline && silentTicks >= kAnswerTicks + std::min(unpolledSinceAnswer_, 2))
            Break("the program took no answer for " + std::to_string(silentTicks) +
                  " ticks and still shows the device online");
        // (An acknowledge at the online edge does not yet show the device online: the user's
        // commands are left to settle too.)
        const int stirred = std::max(lastTrouble_, lastCommand_);
        const int quiet = QuietTicks();
        if (!LinkState.DeviceOnline && quiet >= kBackOnlineTicks && OnBus())
            Break("the device has answered in time for " + std::to_string(quiet) +
                  " ticks and the program still shows it offline");
        // (..and the commands queued before the stop have gone out and been answered.)
        if (MessageQueue.Count > 0) queueBusy_ = tick_;
        const int standing = tick_ - std::max({stirred, letGo_, queueBusy_});
        if (Device* on = OnBus(); on && on->stepping && !holding_ && !on->boot && standing >= kStandsTicks &&
                                  LinkState.DeviceOnline && !MainFlags.BootState && StopOwedFor(*on))
            Break("device " + on->name + " still steps " + std::to_string(standing) +
                  " ticks after the user let go, while it answers in its application");

        AdvanceTo(std::max(now_, start + interval_));
    }

    // The user lets go, the faults end, and every device comes back to its application in turn
    // and answers: none may still step.
    void Settle()
    {
        trail_.push_back("settle");
        failNextWrite_ = writesFail_ = readsFail_ = loseNext_ = losing_ = refuseNext_ = lateNext_ = sluggish_ = false;
        loseStopNext_ = false;
        unplugLater_ = false;
        identityFailIn_ = -1;
        if (holding_) Event(1), Tick();
        for (int which : {0, 1}) {
            Plug(which);
            Device& d = devices_[which];
            Resume(d);
            if (d.boot) Restart(d, false);
            for (int i = 0; i < 40 && broken_.empty(); ++i) Tick();
            if (d.stepping && StopOwedFor(d))
                Break("device " + d.name + " still steps after the user let go and it answered again");
        }
    }
};

}  // namespace

std::string RunLinkSequence(Choices& choices, int events, const Options& options)
{
    ResetLinkAndIdentity();
    std::string result = Run(choices, options).Go(events);
    ResetLinkAndIdentity();
    return result;
}

}  // namespace linkseq
