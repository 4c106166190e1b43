#pragma once
// State of manual mode that its window shares with the main window's status display, the
// application's key hook and the settings dialog.
#include <array>
#include <cstdint>
#include <string>

class TRoundLed;

// 1 after a mouse press or a key press on a step button; cleared by a mouse release on a step
// button and by each activation of the manual window. (StepState lives with the main window.)
extern int32_t StepHeld;
// 1 step + (BN_StepPos), 0 step -; set each time a step starts.
extern int32_t StepDirection;
// 1 once P_KO_Reset was shown for a KO; cleared on entering manual mode and by the KO reset.
extern int32_t KoResetShown;
// The fourteen input LEDs of the manual window, entry k for input bit k; filled by its creation.
extern std::array<TRoundLed*, 14> InputLeds;

// Back to the program's start values (tests).
void ResetManualState();
