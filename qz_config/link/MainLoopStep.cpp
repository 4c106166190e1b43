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

// Ticks the loop waits for an answer before it takes the device as gone.
constexpr uint16_t kAnswerTicks = 10;

void DebugLine(const std::string& line)
{
    if (LinkDebugOutput) LinkDebugOutput(line);
}

// The direct command: its command byte and payload length, and the sub-commands that start and
// end a step.
constexpr uint8_t kDirectCommand = 0x02;
constexpr uint8_t kDirectCommandLength = 55;
constexpr uint8_t kStepPositive = 3, kStepNegative = 4, kStepStop = 5, kStop = 7;

// Follows what a command that went out leaves the device doing: a step moves the axis until a
// stop (the step stop, or the stop of every Stop button) reaches the device. A step sent while
// the device is silent may reach it later, when nobody holds the button any more.
void FollowStep(const DeviceMessage& message)
{
    if (message[2] != kDirectCommand) return;
    const uint8_t sub = message[4];
    if (sub == kStepPositive || sub == kStepNegative) {
        LinkState.StepAtDevice = 1;
        if (!LinkState.DeviceOnline) LinkState.StepStopOwed = 1;
    } else if ((sub == kStepStop || sub == kStop) && LinkState.StepAtDevice != 0) {
        LinkState.StepAtDevice = 2;
    }
}

// The link has gone down: a step the device may still run is owed its stop.
void OweStepStop()
{
    if (LinkState.StepAtDevice != 0) LinkState.StepStopOwed = 1;
    LinkState.StepAtDevice = 0;
}

// Forgets every outstanding answer and the queue (the device is gone or silent).
void ResetLink()
{
    OweStepStop();
    MainFlags.BootState = 0;
    LinkState.StatusAnswerPending = 0;
    LinkState.AckPending = 0;
    LinkState.NoAckSent = 0;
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

// A step command (sub-commands 3 to 5) is not acknowledged: it leaves the queue when it is sent.
bool IsStepCommand(uint8_t sub) { return sub == kStepPositive || sub == kStepNegative || sub == kStepStop; }

// Sends `message` as a command that the device acknowledges (or, a step command, not).
bool SendCommand(const TLinkPort& port, const DeviceMessage& message, int32_t queued)
{
    int error = 0;
    if (!port.Send(message.data(), kDeviceMessageSize, &error)) {
        DebugLine("SENDE FEHLER!!!\n");
        return false;
    }
    DebugLine("S Cmd: " + std::to_string(message[4]) + " MsgCnt: " + std::to_string(queued));
    FollowStep(message);
    LinkState.NoAckSent = IsStepCommand(message[4]) ? 1 : 0;
    LinkState.AnswerCountdown = kAnswerTicks;
    LinkState.AckPending = 1;
    return true;
}

// Sends the oldest queued command.
void SendOldestCommand(const TLinkPort& port)
{
    const DeviceMessage& message = MessageQueue.Slots[MessageQueue.Count - 1];
    if (!SendCommand(port, message, MessageQueue.Count)) return;
    if (LinkState.NoAckSent)
        --MessageQueue.Count;
    else
        NoteOldestSent();
}

// The stop owed since the link went down during a step, sent ahead of the queue; it stays owed
// until it has gone out, and is owed again should the link go down before an answer follows it.
void SendOwedStepStop(const TLinkPort& port)
{
    DeviceMessage stop = MakeRequest(kDirectCommand, kDirectCommandLength);
    stop[4] = kStepStop;
    if (!SendCommand(port, stop, MessageQueue.Count)) return;
    LinkState.StepStopOwed = 0;
    LinkState.StepAtDevice = 2;
}

void SendStatusRequest(const TLinkPort& port)
{
    const DeviceMessage request = MakeRequest(0x21, 0);
    int error = 0;
    if (port.Send(request.data(), kDeviceMessageSize, &error)) {
        LinkState.AnswerCountdown = kAnswerTicks;
        LinkState.StatusAnswerPending = 1;
    } else {
        LinkState.StatusAnswerPending = 0;
    }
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
        // The device has restarted into its boot loader: no step runs any more, and a stop owed
        // to the application would go unanswered.
        LinkState.StepAtDevice = 0;
        LinkState.StepStopOwed = 0;
        LinkState.DeviceAvailable = 0;
        port.ReadVersion(0);
        MainFlags.BootState = 1;
        out.BootChange = +1;
    } else if (length != 0 && MainFlags.BootState == 1) {
        LinkState.DeviceAvailable = 1;
        port.ReadVersion(1);
        MainFlags.BootState = 0;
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

const TLinkPort& DeviceLinkPort()
{
    static const TLinkPort port{
        [](int* error) { return UsbOpen(1, error); },
        [] {
            if (ReceiveThread) ReceiveThread->Resume();
        },
        [](const uint8_t* message, uint16_t length, int* error) { return UsbSend(message, length, error); },
        [](int* error) { return UsbPoll(error); },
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
    };
    return port;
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

    // One message is in flight at a time: a stop owed to the device goes first, then a queued
    // command, then the status request.
    if (!LinkState.StatusAnswerPending && !LinkState.AckPending) {
        if (LinkState.StepStopOwed && LinkState.DeviceOnline) {
            SendOwedStepStop(port);
            out.End = TMainLoopEnd::CommandSent;
            return out;
        }
        if (MessageQueue.Count >= 1) {
            SendOldestCommand(port);
            out.End = TMainLoopEnd::CommandSent;
            return out;
        }
        SendStatusRequest(port);
    }

    // Fetch the answer; ten silent ticks, or a lost device, take the link down.
    uint8_t answer[64] = {};
    bool answered = false;
    bool alive = LinkState.DeviceOnline != 0;
    int error = 0;
    if (!port.Poll(&error)) {
        if (LinkState.AnswerCountdown == 1) {
            alive = false;
            ResetLink();
        }
        if (LinkState.AnswerCountdown) --LinkState.AnswerCountdown;
    } else if (error == HID_ERR_NOT_CONNECTED) {
        alive = false;
        ResetLink();
    } else if (error != 0) {
        out.PollError = error;
    } else {
        int fetchError = 0;
        // A report that cannot be fetched (wrong size, bad length byte) is not dispatched.
        if (port.Fetch(answer, &AnswerLength, &fetchError)) {
            answered = true;
            alive = true;
            // The device answered after the stop: the stop has reached it. (Once the link is
            // down, only the stop owed since then counts.)
            if (LinkState.StepAtDevice == 2) LinkState.StepAtDevice = 0;
        }
    }

    // The answer type settles what is outstanding: a status answer the status request, an
    // acknowledge the command (a step command left the queue already when it was sent).
    const uint8_t type = answer[2] & 0x0F;
    if (answered) {
        if (type == 1) {
            LinkState.StatusAnswerPending = 0;
            if (PeriodicRead(port, answer, out)) {
                out.End = TMainLoopEnd::PeriodicRead;
                return out;
            }
        } else if (type == 2) {
            LinkState.AckPending = 0;
            // Only the entry it answers: a queue replaced meanwhile keeps its new commands.
            if (!LinkState.NoAckSent) RemoveAcknowledgedEntry();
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
        port.ReadVersion(1);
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
        ErrorParamIndex = -1;
        ErrorEntryNumber = -1;
        out.Error.code = answer[4];
        out.Error.kind = KIND_ERROR;
        out.Error.section = answer[5];
        out.Error.mode = 1;
        out.Error.parameter = answer[3] == 2 ? 0 : answer[6];
        out.End = TMainLoopEnd::ErrorAnswer;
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
