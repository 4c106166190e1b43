#pragma once
// The live device state in the status panel of the manual window: online lamp, OK and KO with
// the KO-reset mark, output and input LEDs, DIP and hex switches, zero position and scanning,
// the two angles, the selected function and the compatibility colours. The main loop's status
// events (main/StatusHub.h) drive them; they also draw while the window is hidden.
#include <QString>

class TDlg_ManualX;
struct DeviceStatusRecord;

// A red circle while offline; online, light green at the blink phase of half the period and
// silver at phase 0; other phases draw nothing.
void DrawOnlineLamp(TDlg_ManualX* d);
// The lit colours of RL_O2, RL_O3 and RL_I3..RL_I13 by the I/O module (noModule 1: none),
// the device family and the fieldbus page.
void SetManualLedColours(TDlg_ManualX* d, int noModule);
// OK and KO (with the KO-reset latch), outputs and inputs of `record`.
void ShowManualIoState(TDlg_ManualX* d, const DeviceStatusRecord& record);
// The DIP switches and the three hex switches of `record`, by the module flags in IoModuleFlags:
// drawn with every decoded record and again when the main loop has stored changed flags.
void ShowSwitchSettings(TDlg_ManualX* d, const DeviceStatusRecord& record);

// What the decoding of one status record shows while no status bar is active: the lamp,
// the I/O state, the switches, the compatibility colours, zero position and scanning, the
// angles with their unit, and the selected function.
void ShowManualStatus(TDlg_ManualX* d, const DeviceStatusRecord& record);
// The device went offline while manual mode is in front.
void ClearManualStatus(TDlg_ManualX* d);
// The status text and its hint.
void ShowManualMessage(TDlg_ManualX* d, const QString& text, const QString& hint);

// Connects the window to the status events of the main loop (for its whole life).
void ConnectManualStatus(TDlg_ManualX* d);
