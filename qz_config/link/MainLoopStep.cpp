#include "link/MainLoopStep.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "link/C_thrrcv.h"
#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "link/DeviceMessage.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"
#include "texts/ShowError.h"

namespace {

void DebugLine(const std::string& line)
{
    if (LinkDebugOutput) LinkDebugOutput(line);
}

// The direct command: its command byte and payload length, and the sub-commands that start and
// end a step.
constexpr uint8_t kDirectCommand = 0x02;
constexpr uint8_t kDirectCommandLength = 55;
constexpr uint8_t kStepPositive = 3, kStepNegative = 4, kStepStop = 5, kStop = 7;

// Who answers now, as the port identified the device at its online edge; empty when not known.
std::string IdentityOf(const TLinkPort& port) { return port.DeviceIdentity ? port.DeviceIdentity() : std::string(); }

uint32_t ReportsReplacedOf(const TLinkPort& port) { return port.ReportsReplaced ? port.ReportsReplaced() : 0; }

bool StopOwedTo(const std::string& identity)
{
    const auto& owed = LinkState.StepStopsOwed;
    return std::find(owed.begin(), owed.end(), identity) != owed.end();
}

// A stop is owed to the device that answers unless it is known to be another one than every device
// owed a stop: a device not known (or a stepping device that was not) may be the stepping one, and
// a step stop to a device that is not stepping does nothing.
bool StopOwedToDeviceHere(const std::string& identity)
{
    for (const std::string& owed : LinkState.StepStopsOwed)
        if (identity.empty() || owed.empty() || owed == identity) return true;
    return false;
}

// Follows what a command that went out leaves the device doing: a step moves the axis until a
// stop (the step stop, or the stop of every Stop button) reaches the device. A step sent while
// the device is silent may reach it later, when nobody holds the button any more.
void FollowStep(const TLinkPort& port, const DeviceMessage& message)
{
    if (message[2] != kDirectCommand) return;
    const uint8_t sub = message[4];
    if (sub == kStepPositive || sub == kStepNegative) {
        LinkState.StepAtDevice = 1;
        LinkState.StepDeviceIdentity = IdentityOf(port);
        if (!LinkState.DeviceOnline) OweStepStop();
    } else if ((sub == kStepStop || sub == kStop) && LinkState.StepAtDevice != 0) {
        LinkState.StepAtDevice = 2;
    }
}

// The owed stop goes out once to a device that answers again, unless it is known to be another one,
// and only once it runs its application again (its boot loader answers no command).
bool StepStopDue(const TLinkPort& port)
{
    return !LinkState.OwedStopSent && LinkState.DeviceOnline && !MainFlags.BootState &&
           StopOwedToDeviceHere(IdentityOf(port));
}

// Commands that move the scanner: a start (Go Pos, Go Back, a single scan among them), a teach,
// the steps and the setup scan.
bool IsMotionCommand(const DeviceMessage& message)
{
    if (message[2] != kDirectCommand) return false;
    switch (message[4]) {
    case 1:
    case 2:
    case kStepPositive:
    case kStepNegative:
    case 8: return true;
    default: return false;
    }
}

// While the device shows offline, a motion command that a window queued is dropped unsent: a
// device that kept it would move long after the button was let go. So it is while the device
// runs its boot loader: that answers no command, and which device it is stays unknown until its
// application answers.
void DropMotionWhileOffline(TMainLoopOutcome& out)
{
    if (LinkState.DeviceOnline && !MainFlags.BootState) return;
    int kept = 0;
    for (int k = 0; k < MessageQueue.Count; ++k)
        if (!IsMotionCommand(MessageQueue.Slots[k])) MessageQueue.Slots[kept++] = MessageQueue.Slots[k];
    if (kept == MessageQueue.Count) return;
    MessageQueue.Count = kept;
    MessageQueue.SentAwaitingAck = 0;
    out.QueueDropped = true;
}

// Forgets every outstanding answer and the queue (the device is gone or silent).
void ResetLink()
{
    OweStepStop();
    MainFlags.BootState = 0;
    LinkState.StatusAnswerPending = 0;
    LinkState.AckPending = 0;
    LinkState.NoAckSent = 0;
    LinkState.AnswerCountdown = 0;  // the next request starts the count anew
    MessageQueue.Count = 0;
}

// The end of a tick: what is still queued while the device is offline is dropped.
void DropQueueWhileOffline(TMainLoopOutcome& out)
{
    if (LinkState.DeviceOnline || MessageQueue.Count == 0) return;
    MessageQueue.Count = 0;
    LinkState.AckPending = 0;
    LinkState.NoAckSent = 0;
    out.QueueDropped = true;
}

// A request that goes out starts the count of ticks without an answer unless one runs: the count
// runs from the last answer taken, whatever went out since (a send that failed, or a transaction
// that gave up on what was in flight, leaves it running).
void StartAnswerCountdown()
{
    if (LinkState.AnswerCountdown == 0) LinkState.AnswerCountdown = kAnswerTicks;
}

// A step command (sub-commands 3 to 5) is not acknowledged: it leaves the queue when it is sent.
bool IsStepCommand(uint8_t sub) { return sub == kStepPositive || sub == kStepNegative || sub == kStepStop; }

// Sends `message` as a command that the device acknowledges (or, a step command, not). A send
// that fails leaves its error in *error.
bool SendCommand(const TLinkPort& port, const DeviceMessage& message, int32_t queued, int* error)
{
    if (!port.Send(message.data(), kDeviceMessageSize, error)) {
        DebugLine("SENDE FEHLER!!!\n");
        return false;
    }
    DebugLine("S Cmd: " + std::to_string(message[4]) + " MsgCnt: " + std::to_string(queued));
    FollowStep(port, message);
    LinkState.NoAckSent = IsStepCommand(message[4]) ? 1 : 0;
    StartAnswerCountdown();
    LinkState.AckPending = 1;
    LinkState.ReplacedAtSend = ReportsReplacedOf(port);
    return true;
}

// Sends the oldest queued command.
bool SendOldestCommand(const TLinkPort& port, int* error)
{
    const DeviceMessage& message = MessageQueue.Slots[MessageQueue.Count - 1];
    if (!SendCommand(port, message, MessageQueue.Count, error)) return false;
    if (LinkState.NoAckSent)
        --MessageQueue.Count;
    else
        NoteOldestSent();
    return true;
}

// The stop owed since the link lost a device during a step, sent ahead of the queue to the device
// that answers. Its acknowledge settles the debt of that device only when it is known to be the
// stepping one (owed again should the link go down before the acknowledge); otherwise the debt
// stays for the next time a device answers again.
bool SendOwedStepStop(const TLinkPort& port, int* error)
{
    DeviceMessage stop = MakeRequest(kDirectCommand, kDirectCommandLength);
    stop[4] = kStepStop;
    if (!SendCommand(port, stop, MessageQueue.Count, error)) return false;
    LinkState.OwedStopSent = 1;
    const std::string identity = IdentityOf(port);
    if (identity.empty() || !StopOwedTo(identity)) return true;
    auto& owed = LinkState.StepStopsOwed;
    owed.erase(std::remove(owed.begin(), owed.end(), identity), owed.end());
    LinkState.StepDeviceIdentity = identity;
    LinkState.StepAtDevice = 2;
    return true;
}

bool SendStatusRequest(const TLinkPort& port, int* error)
{
    const DeviceMessage request = MakeRequest(0x21, 0);
    if (port.Send(request.data(), kDeviceMessageSize, error)) {
        StartAnswerCountdown();
        LinkState.StatusAnswerPending = 1;
        LinkState.ReplacedAtSend = ReportsReplacedOf(port);
        return true;
    }
    LinkState.StatusAnswerPending = 0;
    return false;
}

// An error answer ([4] code, [5] text section, [6] parameter unless [3] is 2), ready for ShowError.
void TakeErrorAnswer(const uint8_t* answer, TMainLoopOutcome& out)
{
    ErrorParamIndex = -1;
    ErrorEntryNumber = -1;
    out.Error.code = answer[4];
    out.Error.kind = KIND_ERROR;
    out.Error.section = answer[5];
    out.Error.mode = 1;
    out.Error.parameter = answer[3] == 2 ? 0 : answer[6];
    out.End = TMainLoopEnd::ErrorAnswer;
}

// Manual mode's fieldbus pages read their block every few status answers in place of the
// status handling. True when the read took this tick.
bool PeriodicRead(const TLinkPort& port, const uint8_t* answer, TMainLoopOutcome& out)
{
    switch (MainFlags.ManualPollPage) {
    case 1:
        if (++ProfibusPollCount <= 4) return false;
        ProfibusPollCount = 0;
        if (port.ReadProfibusBlock(ProfibusBlock) &&
            (ProfibusShowRequest || std::memcmp(ProfibusBlock, ShownProfibusBlock, 18) != 0)) {
            ProfibusShowRequest = 0;
            std::memcpy(ShownProfibusBlock, ProfibusBlock, 18);
            out.ProfibusShow = true;
        }
        return true;
    case 2:
        if (++DeviceNetPollCount <= 2) return false;
        DeviceNetPollCount = 0;
        out.DeviceNetShow = port.ReadFieldbusStatus(DeviceNetBlock) != 0;
        return true;
    case 3:
        // The error buffer page: a set "new entry" bit of the status record asks for a refresh.
        if ((answer[4 + 39] & 0x01) || MainFlags.ErrorBufferRefresh) {
            MainFlags.ErrorBufferRefresh = 0;
            out.ErrorBufferRead = true;
        }
        return false;
    default: return false;
    }
}

// The trace log of manual mode: a function run that ended becomes one entry. Older firmware
// shows it by the running function going back to none; newer firmware toggles a bit and
// carries the entry in the record itself.
void CaptureTrace(const DeviceStatusRecord& record, bool manualModeInFront)
{
    if (!ResultToggleSupported) {
        TraceEntry.StateBits |= record.StateBits;
        TraceEntry.ErrorBits |= record.ErrorBits;
    }
    if (record.RunningFunction != 0xFFFF) {
        if (!ResultToggleSupported && LastDeviceStatus.RunningFunction == 0xFFFF) {
            TraceEntry.StateBits = 0;
            TraceEntry.ErrorBits = 0;
        }
        ActiveFunctionNumber = record.RunningFunction;
    } else if (!ResultToggleSupported) {
        if (TraceLogActive && manualModeInFront && LastDeviceStatus.RunningFunction != 0xFFFF &&
            LastDeviceStatus.SelectedFunction != 0xFFFF) {
            TraceEntry.FunctionNumber = LastDeviceStatus.RunningFunction;
            TraceEntry.ObjectValue = LastDeviceStatus.ObjectValue;
            TraceEntry.SecondObjectValue = LastDeviceStatus.SecondObjectValue;
            TraceEntry.StateBits |= LastDeviceStatus.StateBits;
            TraceEntry.ErrorBits |= LastDeviceStatus.ErrorBits;
            TraceEntryReady = 1;
        }
        ActiveFunctionNumber = record.SelectedFunction;
    } else {
        const uint16_t toggle = record.ModuleFlags & 0x40;
        if (TraceLogActive && manualModeInFront && toggle != TraceToggle &&
            LastDeviceStatus.SelectedFunction != 0xFFFF) {
            TraceToggle = toggle;
            TraceEntry.FunctionNumber = record.TraceFunction;
            TraceEntry.ObjectValue = record.ObjectValue;
            TraceEntry.SecondObjectValue = record.SecondObjectValue;
            TraceEntry.StateBits = record.TraceState;
            TraceEntry.ErrorBits = record.ErrorBits;
            TraceEntryReady = 1;
        }
        ActiveFunctionNumber = record.SelectedFunction;
    }
}

// A status answer: boot loader edges, the record's length against ours, the trace; the record
// becomes LastDeviceStatus.
void TakeStatusAnswer(const TLinkPort& port, const TMainLoopInput& input, const uint8_t* payload, uint8_t length,
                      TMainLoopOutcome& out)
{
    StatusShownOnce = 1;
    // The boot loader answers with an empty status record.
    if (length == 0 && MainFlags.BootState == 0) {
        // The device has restarted into its boot loader, which answers no command: a stop for a
        // step it may have run waits for its application (a stop to a restarted device is
        // harmless).
        OweStepStop();
        LinkState.DeviceAvailable = 0;
        port.ReadVersion(0);
        MainFlags.BootState = 1;
        out.BootChange = +1;
    } else if (length != 0 && MainFlags.BootState == 1) {
        // The application answers: its version and identity are read (the boot state ended first,
        // or the read would take the device as still in its boot loader).
        LinkState.DeviceAvailable = 1;
        MainFlags.BootState = 0;
        port.ReadVersion(1);
        out.BootChange = -1;
    }
    // A record shorter or longer than ours marks the device's firmware as older or newer.
    const int versionBefore = VersionFlags;
    if (length < DeviceStatusRecord::kSize)
        VersionFlags |= VF_DEVICE_OLDER;
    else if (length > DeviceStatusRecord::kSize)
        VersionFlags |= VF_DATA_NEWER;
    if (VersionFlags != versionBefore) StatusRefreshRequest = 1;

    const DeviceStatusRecord record = DeviceStatusRecord::Decode(payload);
    out.StatusDecoded = true;
    out.Record = record;
    out.Previous = LastDeviceStatus;
    out.Redraw = !LinkState.DeviceOnline || input.StatusDisplayChanged || StatusRefreshRequest;
    CaptureTrace(record, input.ManualModeInFront);
    LastDeviceStatus = record;
    StatusRefreshRequest = 0;
}

}  // namespace

namespace {

// A loss of the device that the transport has met since the main loop last looked: taken in
// once, as "not connected".
bool TakeInLoss(int* error)
{
    const uint32_t losses = HidLossCount.load();
    if (losses == LinkState.LossesSeen) return false;
    LinkState.LossesSeen = losses;
    *error = HID_ERR_NOT_CONNECTED;
    return true;
}

}  // namespace

const TLinkPort& DeviceLinkPort()
{
    static const TLinkPort port{
        [](int* error) {
            LinkState.LossesSeen = HidLossCount.load();
            return UsbOpen(1, error);
        },
        [] {
            if (ReceiveThread) ReceiveThread->Resume();
        },
        [](const uint8_t* message, uint16_t length, int* error) {
            // Nothing goes out to whatever device is there now before the loop has taken in a
            // loss: it may be another device, or one that restarted.
            if (TakeInLoss(error)) return 0;
            return UsbSend(message, length, error);
        },
        [](int* error) {
            // A loss that the transport recovered from before the loop looked (or that a
            // transaction took) is still a loss: the device may have restarted or been replaced.
            const int polled = UsbPoll(error);
            return TakeInLoss(error) ? 1 : polled;
        },
        [](uint8_t* message, uint16_t* length, int* error) { return UsbFetch(message, length, error); },
        [](int online) { ReadDeviceVersion(online); },
        [](uint8_t block[18]) {
            ErrorInfo quiet{};
            return ReadProfibusBlock(block, &quiet);
        },
        [](uint8_t block[58]) {
            ErrorInfo quiet{};
            return ReadFieldbusStatus(block, &quiet);
        },
        [] { return DeviceIdentityKey(); },
        [] { return HidReportsReplaced.load(); },
    };
    return port;
}

void OweStepStop()
{
    if (LinkState.StepAtDevice != 0 && !StopOwedTo(LinkState.StepDeviceIdentity))
        LinkState.StepStopsOwed.push_back(LinkState.StepDeviceIdentity);
    LinkState.StepAtDevice = 0;
    LinkState.OwedStopSent = 0;
}

void TakeAcknowledge()
{
    LinkState.AckPending = 0;
    // Only the entry it answers: a queue replaced meanwhile keeps its new commands.
    if (!LinkState.NoAckSent) RemoveAcknowledgedEntry();
    // The stop that followed a step has reached the device.
    if (LinkState.StepAtDevice == 2) LinkState.StepAtDevice = 0;
}

void LinkGoOffline(const TLinkPort& port)
{
    LinkState.DeviceOnline = 0;
    MainFlags.BootState = 0;
    if (MainFlags.FactoryResetCountdown != 0) --MainFlags.FactoryResetCountdown;
    port.ReadVersion(0);
    LinkState.DeviceAvailable = 0;
}

TMainLoopOutcome MainLoopStep(const TLinkPort& port, const TMainLoopInput& input)
{
    TMainLoopOutcome out;
    if (MainFlags.PollingSuspended) {
        out.End = TMainLoopEnd::Suspended;
        return out;
    }

    if (LinkState.DeviceOpened == 0) {
        int error = 0;
        if (!port.Open(&error)) {
            out.End = TMainLoopEnd::NotOpened;
            return out;
        }
        LinkState.DeviceOpened = 1;
        LinkState.DeviceOnline = 1;
        port.StartReceiving();
        port.ReadVersion(1);
        LinkState.DeviceAvailable = 1;
        out.Opened = true;
    }

    // An error answer that a transaction took in for the loop is shown first.
    if (LinkState.SettledErrorWaiting) {
        LinkState.SettledErrorWaiting = 0;
        TakeErrorAnswer(LinkState.SettledError, out);
        return out;
    }

    // One message is in flight at a time: a stop owed to the device goes first, then a queued
    // command, then the status request. A send that fails does not end the tick: the answer
    // side may know that the device is gone, and a device that takes nothing is gone as surely
    // as one that answers nothing.
    bool lost = false;
    if (!LinkState.StatusAnswerPending && !LinkState.AckPending) {
        DropMotionWhileOffline(out);
        int sendError = 0;
        bool sent = false;
        const bool stopDue = StepStopDue(port);
        if (stopDue || MessageQueue.Count >= 1) {
            sent = stopDue ? SendOwedStepStop(port, &sendError) : SendOldestCommand(port, &sendError);
            if (sent) {
                out.End = TMainLoopEnd::CommandSent;
                return out;
            }
        } else {
            sent = SendStatusRequest(port, &sendError);
        }
        if (!sent && sendError == HID_ERR_NOT_CONNECTED)
            lost = true;
        else if (!sent && LinkState.AnswerCountdown == 0)
            LinkState.AnswerCountdown = kAnswerTicks;  // counts down as a tick without an answer
    }

    // Fetch the answer; ten silent ticks, or a lost device, take the link down.
    uint8_t answer[64] = {};
    bool answered = false;
    bool alive = LinkState.DeviceOnline != 0;
    int error = 0;
    if (lost) {
        // What the receive side holds is of the device that is gone: taken, and dropped.
        if (port.Poll(&error) && error == 0) port.Fetch(answer, &AnswerLength, &error);
        alive = false;
        ResetLink();
    } else {
        const bool polled = port.Poll(&error) != 0;
        if (polled && error == HID_ERR_NOT_CONNECTED) {
            alive = false;
            ResetLink();
        } else {
            int fetchError = 0;
            if (polled && error != 0)
                out.PollError = error;
            else if (polled && port.Fetch(answer, &AnswerLength, &fetchError))
                answered = true;  // (a report that cannot be fetched is not dispatched)
            // A tick without an answer, a receive error or a report that cannot be taken among
            // them, counts toward the device's loss.
            if (answered) {
                alive = true;
                LinkState.AnswerCountdown = kAnswerTicks;  // the count runs from the last answer
            } else {
                if (LinkState.AnswerCountdown == 1) {
                    alive = false;
                    ResetLink();
                }
                if (LinkState.AnswerCountdown) --LinkState.AnswerCountdown;
            }
        }
    }

    // The answer type settles what is outstanding: a status answer the status request, an
    // acknowledge the command (a step command left the queue already when it was sent).
    // Only the acknowledge settles a step stop: a late answer of another type proves nothing.
    const uint8_t type = answer[2] & 0x0F;
    if (answered) {
        if (type == 1) {
            LinkState.StatusAnswerPending = 0;
            if (PeriodicRead(port, answer, out)) {
                out.End = TMainLoopEnd::PeriodicRead;
                return out;
            }
        } else if (type == 2 && LinkState.AckPending) {
            TakeAcknowledge();
        } else if (LinkState.StatusAnswerPending && ReportsReplacedOf(port) != LinkState.ReplacedAtSend) {
            // A late answer of another request, and the input slot has lost a report since the
            // status request went out: that may have been its answer, which can no longer come.
            LinkState.StatusAnswerPending = 0;
        }
    }

    if (!alive) {
        if (LinkState.DeviceOnline) {
            LinkGoOffline(port);
            out.WentOffline = true;
        }
        DropQueueWhileOffline(out);
        out.End = TMainLoopEnd::Offline;
        return out;
    }

    if (input.OneClickWaiting && StatusShownOnce) {
        out.End = TMainLoopEnd::OneClickStart;
        return out;
    }

    if (!LinkState.DeviceOnline) {
        out.SaveResetEnded = input.SaveResetWaiting;
        // A device back in its boot loader (an empty status record) answers status requests only:
        // nothing is read from it now, its application is read when it answers.
        port.ReadVersion(type == 1 && answer[3] == 0 ? 0 : 1);
        LinkState.DeviceAvailable = 1;
        out.WentOnline = true;
    }

    // The online lamp blinks with the answers; on its phase edges an unchanged record still
    // redraws the display.
    LinkState.BlinkPeriod = 8;
    if (!answered) {
        DropQueueWhileOffline(out);
        out.End = TMainLoopEnd::NoAnswer;
        return out;
    }
    LinkState.BlinkPhase = uint16_t((LinkState.BlinkPhase + 1) % LinkState.BlinkPeriod);
    if ((LinkState.BlinkPhase == 0 || LinkState.BlinkPhase == LinkState.BlinkPeriod / 2) &&
        std::memcmp(answer + 4, LastDeviceStatus.Bytes().data(), DeviceStatusRecord::kSize) == 0)
        out.BlinkRedraw = true;

    if (type == 3 || (type == 2 && !(answer[2] & kAnswerErrorBit))) {
        DropQueueWhileOffline(out);
        out.End = TMainLoopEnd::Acknowledged;
        return out;
    }
    if (type == 2) {
        TakeErrorAnswer(answer, out);
        return out;
    }

    // Only a status answer carries a record; it is shown when it changed or a display asks. An
    // empty record (the boot loader) reads as zeros, which a record of the application may hold
    // as well: a change between the two is taken by its length, whatever the bytes.
    uint8_t payload[DeviceStatusRecord::kSize] = {};
    const uint8_t length = answer[3];
    std::memcpy(payload, answer + 4, std::min<size_t>(length, DeviceStatusRecord::kSize));
    const bool changed = std::memcmp(payload, LastDeviceStatus.Bytes().data(), DeviceStatusRecord::kSize) != 0;
    const bool bootChange = (length == 0) != (MainFlags.BootState != 0);
    if (type == 1 && (changed || bootChange || input.StatusDisplayChanged || StatusRefreshRequest))
        TakeStatusAnswer(port, input, payload, length, out);
    else if (type != 1 && StatusShownOnce && (input.StatusDisplayChanged || StatusRefreshRequest))
        out.RedrawLast = true;
    LinkState.DeviceOnline = 1;
    out.End = TMainLoopEnd::Answered;
    return out;
}
