/*
 * Holds the main loop's module-level state and returns the device data in it to its starting
 * values. ResetMainLoopData leaves LinkState, MainFlags, StatusRefreshRequest and MainWindowHooks
 * as they are.
 */
#include "link/MainLoopState.h"

#include <cstring>

TLinkState LinkState;
TMainFlags MainFlags;
int32_t StatusRefreshRequest = 0;
TMainWindowHooks MainWindowHooks;

DeviceStatusRecord LastDeviceStatus;
uint16_t ActiveFunctionNumber = 0xFFFF;
int32_t StatusShownOnce = 0;
TTraceEntry TraceEntry;
int32_t TraceEntryReady = 0;
uint16_t TraceToggle = 0;
int32_t TraceLogActive = 0;
uint16_t ProfibusPollCount = 0;
uint16_t DeviceNetPollCount = 0;
int32_t ProfibusShowRequest = 0;
uint8_t ProfibusBlock[18] = {};
uint8_t ShownProfibusBlock[18] = {};
uint8_t DeviceNetBlock[58] = {};

void ResetMainLoopData()
{
    LastDeviceStatus = DeviceStatusRecord{};
    // Same value as the initializer above, not zero; the two must stay equal for a reset to match
    // a fresh start.
    ActiveFunctionNumber = 0xFFFF;
    StatusShownOnce = 0;
    TraceEntry = TTraceEntry{};
    TraceEntryReady = 0;
    TraceToggle = 0;
    TraceLogActive = 0;
    ProfibusPollCount = DeviceNetPollCount = 0;
    ProfibusShowRequest = 0;
    std::memset(ProfibusBlock, 0, sizeof ProfibusBlock);
    std::memset(ShownProfibusBlock, 0, sizeof ShownProfibusBlock);
    std::memset(DeviceNetBlock, 0, sizeof DeviceNetBlock);
}
