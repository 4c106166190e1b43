#pragma once
// The device status in the status bars: the message panel, the angle panels, the lamps and
// marks that the bars draw themselves, their hints, and the routing of a status record into
// the open dialogs (teach results above all).
#include <QString>
#include <cstdint>

#include "Colors.h"
#include "main/MainState.h"

class QPainter;
class QRect;
class QPoint;
class TStatusBar;
struct TStatusPanel;

inline constexpr TColor clLightGreen = 0x80FF80;

// Panel 0 (the message) from the error bits and status flags.
void ShowDeviceStatusText(TStatusBar* bar, uint8_t errorBits, uint16_t statusFlags);
// Panels 4 and 5: current and stored value with their unit.
void ShowAngles(TStatusBar* bar, const DeviceStatusRecord& record);
// Every status field back to "-----", the lamps off.
void ClearStatusDisplay(TStatusBar* bar);
// A one-line message in panel 0 of `bar` (in manual mode: its message panel).
void ShowStatusMessage(TStatusBar* bar, const QString& text);
// The device's details of its error bits (command 0x2A, sub-command 25): 1 and the eight
// detail bytes, or 0 with the buffer unchanged.
int ReadErrorDetails(uint8_t details[8]);

// Carries a processed status record into the lamps, the open dialogs and the teach target.
// Without `routeTeachResult` the record only redraws (it is not a new answer of the device).
void ApplyStatusRecord(TStatusBar* bar, const DeviceStatusRecord& record, bool routeTeachResult = true);

// Draws one owner-drawn panel (OK, KO, device and program compatibility, online mark).
void DrawStatusPanel(TStatusBar* bar, const TStatusPanel& panel, QPainter& painter, const QRect& rect);
// The compatibility colour of manual mode's device (deviceSide != 0) or program panel; unlike the
// status bar's panels it stays coloured in the boot state.
TColor ShowCompatibilityColours(int deviceSide);
// The colour of an owner-drawn panel now (1, 2, 6, 7, 8), for drawing and for tests.
TColor StatusPanelColour(int panel);
// The hint of a panel of the active status bar.
QString StatusPanelHint(int panel);
// The hint for the mouse at `pos` over `bar`: false when the bar is not the active one.
bool StatusBarHint(TStatusBar* bar, const QPoint& pos, QString& hint, QRect& cursorRect);
// Connects a status bar to the painter and the hints (every form with a status bar calls it).
void AttachStatusBar(TStatusBar* bar);
