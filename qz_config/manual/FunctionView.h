#pragma once
// The current function's panel of manual mode (monitoring page or trace page), the write-back
// of the object angles and counters the device measures into the configuration, and the trace
// lines of measured results.
#include <array>
#include <cstdint>

class TDlg_ManualX;
struct DeviceStatusRecord;

// Last object angle and counter the device reported per function since manual mode was
// entered; -1 none (0 until manual mode is first entered).
extern std::array<int32_t, 512> MeasuredObjectAngle;
extern std::array<int32_t, 512> MeasuredCounter;
// Entering manual mode forgets every measured value.
void ResetMeasuredValues();

// Shows function `number` in the panel of the page in use and, for a call of the main loop
// (fromGridClick 0), writes the measurement that `status` carries back into the configuration
// (only while it comes from the connected device), moves both grid selections to the function
// and turns a pending trace sample into a trace line. `d` may be null (no window: only the
// write-back).
void ShowActiveFunction(TDlg_ManualX* d, int16_t number, int fromGridClick, const DeviceStatusRecord& status);

// Declares to the form's fitting the longest texts each value label of both function panels
// can show (the mode, return-mode, intensity and output-function texts of the language, the
// widest numbers of their formats), so that no value is cut.
void DeclareFunctionViewValues(TDlg_ManualX* d);

// One trace line from TraceEntry into M_Trace (at most 40 lines kept) and the trace log.
// False when the log's write failed.
bool AddTraceLine(TDlg_ManualX* d);
