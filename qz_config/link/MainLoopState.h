#pragma once
// State of the main window's polling loop that the device link reads or sets, and the hooks
// through which the link reaches the main window. Plain data: the main window connects the
// hooks when it is created; without them the link runs alone (tests, tools).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/DeviceStatusRecord.h"

// The main loop's tick while the device answers (ms): the main window's timer runs at it, and the
// loop's countdown of ticks without an answer counts such ticks.
constexpr int kMainLoopTickMs = 120;
// Ticks the loop waits for an answer, counted from the last answer taken, before it takes the
// device as gone.
constexpr uint16_t kAnswerTicks = 10;

// The main loop's link flags. All start at 0.
struct TLinkState {
    int32_t DeviceOpened = 0;         // the device was opened once
    int32_t DeviceOnline = 0;         // the device answers
    int32_t StatusAnswerPending = 0;  // the status request (0x21) waits for its answer
    int32_t AckPending = 0;           // a queued command waits for its acknowledge
    int32_t NoAckSent = 0;            // the last queued command sent was a step command
    uint16_t AnswerCountdown = 0;     // polls left before a missing answer means the device is gone
    int32_t DeviceAvailable = 0;      // open, online and out of its boot loader
    uint16_t BlinkPhase = 0;
    uint16_t BlinkPeriod = 0;
    // What the device may still be doing of a jog step: 1 a step went out, 2 a stop went out
    // after it and its acknowledge has not come yet (so it may not have reached the device).
    int32_t StepAtDevice = 0;
    // The transport's count of device losses that the main loop has taken in.
    uint32_t LossesSeen = 0;
    // The device the last step went to, as the program identified it at its online edge.
    std::string StepDeviceIdentity;
    // The devices (by identity, empty when not known) that the link lost while they may have been
    // stepping: the first command to each, once it answers again, is a step stop. A device known
    // to be another one gets none.
    std::vector<std::string> StepStopsOwed;
    // 1 once an owed stop went out to the device that answers since it came back (or out of its
    // boot loader): one such stop each time, also to a device not known to be the stepping one.
    int32_t OwedStopSent = 0;
    // The transport's count of replaced reports when the request now awaited went out.
    uint32_t ReplacedAtSend = 0;
    // An error answer to a queued command that a transaction took in while it settled what the
    // main loop had in flight; the next tick shows it (the answer's first seven bytes).
    int32_t SettledErrorWaiting = 0;
    uint8_t SettledError[7] = {};
};
extern TLinkState LinkState;

// Flags of the main window shared with other subsystems. All start at 0.
struct TMainFlags {
    int16_t FactoryResetCountdown = 0;  // offline edges still expected after factory defaults
    int32_t ServiceLevel = 0;
    int32_t BootState = 0;  // the device runs its boot loader (empty status records)
    int32_t ManualPollPage = 0;
    int32_t SetupWizardOpen = 0;
    int32_t ErrorBufferRefresh = 0;
    int32_t FieldbusPresent = 0;
    int32_t LinearPreset = 0;
    int32_t PollingSuspended = 0;
};
extern TMainFlags MainFlags;

// 1: the next status answer redraws every status display.
extern int32_t StatusRefreshRequest;

// Hooks into the main window.
struct TMainWindowHooks {
    std::function<void(bool)> SetTimer1Enabled;     // the main loop's timer on or off
    std::function<void()> ProcessMessages;          // let the application handle pending events
    std::function<void(bool)> SetTpsUpdateEnabled;  // the menu item "PROFINET-FW Update"
};
extern TMainWindowHooks MainWindowHooks;

// ---- what the main loop keeps from tick to tick beside the link flags ----
// The record of the last status answer decoded.
extern DeviceStatusRecord LastDeviceStatus;
// The function the device runs, or else the one selected (0xFFFF none).
extern uint16_t ActiveFunctionNumber;
// 1 once a status answer was shown (one-click clone mode starts after it).
extern int32_t StatusShownOnce;

// One captured line of the trace log of manual mode.
struct TTraceEntry {
    uint16_t FunctionNumber = 0;
    int32_t ObjectValue = 0;
    int32_t SecondObjectValue = 0;
    uint8_t StateBits = 0;
    uint8_t ErrorBits = 0;
};
extern TTraceEntry TraceEntry;
extern int32_t TraceEntryReady;
extern uint16_t TraceToggle;
extern int32_t TraceLogActive;

// Manual mode's periodic reads.
extern uint16_t ProfibusPollCount;
extern uint16_t DeviceNetPollCount;
extern int32_t ProfibusShowRequest;
extern uint8_t ProfibusBlock[18];
extern uint8_t ShownProfibusBlock[18];
extern uint8_t DeviceNetBlock[58];

// Resets the data above (not the link flags) to its start state.
void ResetMainLoopData();
