#include "manual/ManualState.h"

int32_t StepHeld = 0;
int32_t StepDirection = 0;
int32_t KoResetShown = 0;
std::array<TRoundLed*, 14> InputLeds{};
std::string TraceLogPath;

void ResetManualState()
{
    StepHeld = 0;
    StepDirection = 0;
    KoResetShown = 0;
}
