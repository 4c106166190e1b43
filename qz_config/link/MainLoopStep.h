#pragma once
// One tick of the main loop's conversation with the device, without any window: open the
// device, send at most one queued command or else the status request, fetch and classify the
// answer, keep the queue and its acknowledges, count the silent ticks, notice the device going
// and coming back, follow the boot loader, capture the trace and run manual mode's periodic
// reads. It reads and writes the link's data (LinkState, MainFlags, MessageQueue,
// StatusRefreshRequest, VersionFlags and the main loop's data in link/MainLoopState.h) and
// returns what the windows have to show; the main window applies that outcome.
#include <cstdint>
#include <functional>
#include <string>

#include "link/DeviceStatusRecord.h"
#include "texts/ErrorInfo.h"

// What the tick needs of the device: the transport's operations and the transactions it runs
// on the way. DeviceLinkPort() is the real link; tests give their own.
struct TLinkPort {
    std::function<int(int* error)> Open;                                           // 1 when opened
    std::function<void()> StartReceiving;                                          // after the first open
    std::function<int(const uint8_t* message, uint16_t length, int* error)> Send;  // 1 when written
    std::function<int(int* error)> Poll;  // 1 when a report or a receive error waits
    std::function<int(uint8_t* message, uint16_t* length, int* error)> Fetch;  // 1 when taken
    std::function<void(int online)> ReadVersion;                               // identity and version check (0: forget)
    std::function<int(uint8_t block[18])> ReadProfibusBlock;                   // 1 when read
    std::function<int(uint8_t block[58])> ReadFieldbusStatus;
    // Who the device is, as the last identity read made it out (a step stop owed is withheld
    // only from a device known to be another one). Empty, or unset: not known.
    std::function<std::string()> DeviceIdentity;
    // How many reports the input slot has lost to newer ones before they were fetched (the
    // transport keeps only the newest). Unset: none.
    std::function<uint32_t()> ReportsReplaced;
};
const TLinkPort& DeviceLinkPort();

// What the windows tell the tick.
struct TMainLoopInput {
    bool StatusDisplayChanged = false;  // another status display took the status since the last answer
    bool OneClickWaiting = false;       // one-click clone mode waits for the first status to start
    bool ManualModeInFront = false;     // the trace log may capture
    bool SaveResetWaiting = false;      // a save reset the device and waits for it to come back
};

// Where the tick ended.
enum class TMainLoopEnd {
    Suspended,      // a long action owns the link: nothing done
    NotOpened,      // the device could not be opened
    CommandSent,    // a queued command went out (or failed to): nothing else this tick
    PeriodicRead,   // manual mode's periodic block read took the tick
    Offline,        // the device is silent or gone
    OneClickStart,  // one-click clone mode starts now; the device counts as online from the next tick
    NoAnswer,       // online, no answer yet
    Acknowledged,   // an acknowledge, or an answer the loop ignores
    ErrorAnswer,    // the device answered a command with an error
    Answered,       // a status answer or another answer was handled
};

// What happened in one tick, for the windows.
struct TMainLoopOutcome {
    TMainLoopEnd End = TMainLoopEnd::NoAnswer;
    bool Opened = false;          // the device was opened for the first time
    bool WentOnline = false;      // the device answers again after being offline
    bool WentOffline = false;     // the device stopped answering (the link state is reset)
    bool QueueDropped = false;    // queued commands were dropped because the device is offline
    bool SaveResetEnded = false;  // the device is back after the reset that follows a save
    int PollError = 0;            // a receive error to show (HID_ERR_READ or another driver code)
    bool BlinkRedraw = false;     // the online lamp changes its phase: redraw the status display
    ErrorInfo Error{};            // End == ErrorAnswer: the device's error, ready for ShowError
    int BootChange = 0;           // +1 the device entered its boot loader, -1 left it
    bool StatusDecoded = false;   // a status answer is to be shown
    DeviceStatusRecord Record;    // ..its record
    DeviceStatusRecord Previous;  // ..and the record shown before it
    bool Redraw = false;          // ..and every status display is to be redrawn
    bool RedrawLast = false;      // another answer: redraw a new display from LastDeviceStatus
    // Manual mode's periodic reads: what the pages are to show.
    bool ProfibusShow = false;     // ProfibusBlock was read and differs from the block shown (or a redraw is due)
    bool DeviceNetShow = false;    // DeviceNetBlock was read
    bool ErrorBufferRead = false;  // the error buffer is to be read and shown
};

// Runs one tick through the port. The status record is decoded here and stored as
// LastDeviceStatus; the outcome carries it with the one shown before for the displays.
TMainLoopOutcome MainLoopStep(const TLinkPort& port, const TMainLoopInput& input);

// Marks the device offline: clears the link's flags and forgets the device's version.
void LinkGoOffline(const TLinkPort& port);

// The acknowledge (or error answer) of the command that the main loop sent and waits for: the
// wait ends, the command leaves the queue (a step left it when it was sent), and a step stop has
// reached the device. For the main loop and for a transaction that settles what is in flight.
void TakeAcknowledge();

// The link may have lost what the main loop sent last (the device gone, or its acknowledge not
// taken in time): a step the device may still run, or whose stop may not have reached it, is owed
// its stop (once per device), and the next device that answers and is not known to be another one
// is owed one stop anew.
void OweStepStop();
