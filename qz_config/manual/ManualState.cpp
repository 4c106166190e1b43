/*
 * Holds the step, KO-mark and input-LED state of manual mode and resets it together with trace
 * log, error buffer and fieldbus views; InputLeds keeps its pointers.
 */
#include "manual/ManualState.h"

#include "manual/ErrorBuffer.h"
#include "manual/FieldbusViews.h"
#include "manual/FunctionView.h"
#include "manual/TraceLog.h"

int32_t StepHeld = 0;
int32_t StepDirection = 0;
int32_t KoResetShown = 0;
std::array<TRoundLed*, 14> InputLeds{};

void ResetManualState()
{
    StepHeld = 0;
    StepDirection = 0;
    KoResetShown = 0;
    MeasuredObjectAngle.fill(0);
    MeasuredCounter.fill(0);
    CloseTraceLog();
    TraceLineNumber = 0;
    ErrorBuffer = TErrorBuffer{};
    PowerOnRows = 0;
    ResetFieldbusViewState();
}
