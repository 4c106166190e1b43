#pragma once
// State of the main window that the main loop, the status display and the dialogs share.
#include <array>
#include <cstdint>
#include <string>

#include <QString>

class TStatusBar;

// The 50-byte status record of a status answer, field by field (little-endian, packed).
struct DeviceStatusRecord {
    uint8_t StateBits = 0;
    uint8_t ErrorBits = 0;
    int32_t CurrentAngle = 0;
    int32_t ObjectAngle = 0;
    uint16_t SelectedFunction = 0;
    uint16_t RunningFunction = 0;
    uint16_t ResultFunction = 0;
    int32_t ResultObjectValue = 0;
    int32_t ResultCounter = 0;
    uint16_t InputBits = 0;
    uint8_t OutputBits = 0;
    uint8_t DipSwitches = 0;
    uint16_t HexSwitches = 0;
    int32_t CurrentValue = 0;
    int32_t ObjectValue = 0;
    uint16_t ModuleFlags = 0;
    uint16_t StatusFlags = 0;
    int32_t SecondObjectValue = 0;
    uint16_t TraceFunction = 0;
    uint8_t TraceState = 0;
    uint8_t Reserved = 0;

    static constexpr size_t kSize = 50;
    static DeviceStatusRecord Decode(const uint8_t* bytes);
    void Encode(uint8_t* bytes) const;
    std::array<uint8_t, kSize> Bytes() const;
};

// Which window is in front: 1 the main window, 2 the settings dialog, 4 manual mode.
extern int32_t WindowMode;
// The status bar that receives the device status; none in manual mode.
extern TStatusBar* ActiveStatusBar;
// The ActiveStatusBar at the end of the last answer handling.
extern TStatusBar* LastStatusBar;

extern DeviceStatusRecord LastDeviceStatus;
extern int32_t IoModuleFlags;
extern int32_t LastIoModuleFlags;
extern uint16_t ActiveFunctionNumber;
extern int32_t StatusShownOnce;

// One captured line of the trace log of manual mode.
struct TTraceEntry {
    uint16_t FunctionNumber = 0;
    int32_t ObjectValue = 0;
    int32_t SecondObjectValue = 0;
    uint8_t StateBits = 0;
    uint8_t ErrorBits = 0;
};
extern TTraceEntry TraceEntry;
extern int32_t TraceEntryReady;
extern uint16_t TraceToggle;
extern int32_t TraceLogActive;

// Manual mode's periodic reads.
extern uint16_t ProfibusPollCount;
extern uint16_t DeviceNetPollCount;
extern int32_t ProfibusShowRequest;
extern uint8_t ProfibusBlock[18];
extern uint8_t ShownProfibusBlock[18];
extern uint8_t DeviceNetBlock[58];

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

// Resets every value above to its start state (start-up and tests).
void ResetMainState();
