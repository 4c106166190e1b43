#pragma once
// State of the main window that the main loop, the status display and the dialogs share.
#include <array>
#include <cstdint>
#include <string>

#include <QString>

#include "link/DeviceStatusRecord.h"
#include "link/MainLoopState.h"

class TStatusBar;

// Which window is in front: 1 the main window, 2 the settings dialog, 4 manual mode.
extern int32_t WindowMode;
// The status bar that receives the device status; none in manual mode.
extern TStatusBar* ActiveStatusBar;
// The ActiveStatusBar at the end of the last answer handling.
extern TStatusBar* LastStatusBar;

// The module flags of the last record shown, and those the settings dialog's labels show.
extern int32_t IoModuleFlags;
extern int32_t LastIoModuleFlags;

// 0 not stepping, 1 stepping while a step button is held, 2 stepping started by a click or key.
extern int32_t StepState;

// OK, KO and output states of the last processed status record.
struct TStatusLamps {
    int32_t Output1 = 0, Output2 = 0, Output3 = 0, Output4 = 0;
    int32_t Ok = 0, Ko = 0;
};
extern TStatusLamps StatusLamps;

// Every message of the last status text, each followed by a line feed.
extern std::u16string StatusMessageList;

// Whether R/L clusters may be taught now, and its value at the last record.
extern int32_t RLTeachReady;
extern int32_t RLTeachReadyPrevious;

// Resets every value above, and the main loop's data (link/MainLoopState.h), to its start
// state (start-up and tests).
void ResetMainState();
