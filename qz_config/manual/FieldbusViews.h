#pragma once
// The Profibus and DeviceNet pages of manual mode: the blocks the main loop reads while a page
// is selected, decoded into its labels and bit grids. The blocks themselves and the Profibus
// change detection live with the main loop (link/MainLoopState.h).
#include <cstdint>

class TDlg_ManualX;

// DeviceNet view state: the block drawn last, a pending full redraw, the valid bit of the
// previous block and the receive LED.
extern uint8_t ShownDeviceNetBlock[58];
extern int32_t DeviceNetRedrawPending;
extern int32_t DeviceNetWasValid;
extern int32_t DeviceNetLedLit;

// Draws an 18-byte Profibus I/O block into the Profibus page.
void ShowProfibusData(TDlg_ManualX* d, const uint8_t block[18]);
// The test pattern the page shows until the first read.
void ShowProfibusTestPattern(TDlg_ManualX* d);
// Draws DeviceNetBlock into the DeviceNet page, only what changed since the block drawn last.
void ShowDeviceNetData(TDlg_ManualX* d);
// Back to the program's start values (tests).
void ResetFieldbusViewState();
