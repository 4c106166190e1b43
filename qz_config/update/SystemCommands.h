#pragma once
// The system commands of the device menu: factory defaults, the two memory clears and the
// reset. Each is one direct command (0x02, sub-command 9) that replaces whatever the main loop
// still has queued; the main loop sends it on its next tick. The device restarts, so nothing
// waits for an answer here: the wait window (STAT_TXT 29) stays up, modally, until the main
// loop sees the device go and come back (SaveResetState 1 until then). The configuration
// save's reset question and the end of clone programming use the same command and wait.
#include <cstdint>

#include "link/DeviceMessage.h"

// The system command with `subCommand` (its low byte is sent): [1..5] = 0xBB, 0x02, 55, 9,
// sub-command; the rest zero ([0] is the transport's).
DeviceMessage MakeSystemCommand(uint16_t subCommand);

// Writes the system command as the only queued message and sets SaveResetState to 1.
void WriteSystemCommand(uint16_t subCommand);

// Shows the wait window with STAT_TXT 29 until the main loop closes it at the device's return
// (or the user closes it).
void WaitForSystemCommandEnd();

// WriteSystemCommand, then WaitForSystemCommandEnd.
void QueueSystemCommand(uint16_t subCommand);

// Factory defaults after the warning STAT_TXT 12 (Yes/Cancel): the command, the countdown of
// the two offline edges that follow it (FactoryResetCountdown 2), the wait. Nothing is sent
// and nothing changes on any answer but Yes. True when the command was queued.
bool RunFactoryDefaults();

// Reset after the question STAT_TXT 74 (Yes/No). True when the command was queued.
bool RunDeviceReset();
