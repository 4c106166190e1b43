/*
 * Converts the device's status block to a record and back, and defines the state that the main
 * loop and the windows share. The block is a fixed little-endian layout of 50 bytes, read and
 * written byte by byte so that neither alignment nor the host's byte order matters. The shared
 * variables are plain globals, and one function returns them to their starting values.
 */
#include "main/MainState.h"

#include <cstring>

namespace {
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would not fit a
// signed int. FE FF FF FF gives -2.
int32_t Le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}
}  // namespace

// Reads b[0] to b[49] without a length check, so the caller must supply 50 bytes.
DeviceStatusRecord DeviceStatusRecord::Decode(const uint8_t* b)
{
    DeviceStatusRecord r;
    r.StateBits = b[0];
    r.ErrorBits = b[1];
    r.CurrentAngle = Le32(b + 2);
    r.ObjectAngle = Le32(b + 6);
    r.SelectedFunction = Le16(b + 10);
    r.RunningFunction = Le16(b + 12);
    r.ResultFunction = Le16(b + 14);
    r.ResultObjectValue = Le32(b + 16);
    r.ResultCounter = Le32(b + 20);
    r.InputBits = Le16(b + 24);
    r.OutputBits = b[26];
    r.DipSwitches = b[27];
    r.HexSwitches = Le16(b + 28);
    r.CurrentValue = Le32(b + 30);
    r.ObjectValue = Le32(b + 34);
    r.ModuleFlags = Le16(b + 38);
    r.StatusFlags = Le16(b + 40);
    r.SecondObjectValue = Le32(b + 42);
    r.TraceFunction = Le16(b + 46);
    r.TraceState = b[48];
    r.Reserved = b[49];
    return r;
}

// Mirrors Decode offset by offset; a field moved in one must move in the other.
void DeviceStatusRecord::Encode(uint8_t* b) const
{
    b[0] = StateBits;
    b[1] = ErrorBits;
    Put32(b + 2, CurrentAngle);
    Put32(b + 6, ObjectAngle);
    Put16(b + 10, SelectedFunction);
    Put16(b + 12, RunningFunction);
    Put16(b + 14, ResultFunction);
    Put32(b + 16, ResultObjectValue);
    Put32(b + 20, ResultCounter);
    Put16(b + 24, InputBits);
    b[26] = OutputBits;
    b[27] = DipSwitches;
    Put16(b + 28, HexSwitches);
    Put32(b + 30, CurrentValue);
    Put32(b + 34, ObjectValue);
    Put16(b + 38, ModuleFlags);
    Put16(b + 40, StatusFlags);
    Put32(b + 42, SecondObjectValue);
    Put16(b + 46, TraceFunction);
    b[48] = TraceState;
    b[49] = Reserved;
}

std::array<uint8_t, DeviceStatusRecord::kSize> DeviceStatusRecord::Bytes() const
{
    std::array<uint8_t, kSize> b{};
    Encode(b.data());
    return b;
}

int32_t WindowMode = 1;
TStatusBar* ActiveStatusBar = nullptr;
// The main loop treats a difference from ActiveStatusBar as a changed display and then sets the
// two equal.
TStatusBar* LastStatusBar = nullptr;
DeviceStatusRecord LastDeviceStatus;
int32_t IoModuleFlags = 0;
int32_t LastIoModuleFlags = 0;
// The main loop passes this on as int16_t, where 0xFFFF becomes -1.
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
// Nonzero during a jog step; going offline clears it.
int32_t StepState = 0;
TStatusLamps StatusLamps;
std::u16string StatusMessageList;
int32_t RLTeachReady = 0;
int32_t RLTeachReadyPrevious = 0;

// Covers every variable defined above, so a new one belongs here too. The status bar pointers are
// only cleared, not deleted.
void ResetMainState()
{
    WindowMode = 1;
    ActiveStatusBar = nullptr;
    LastStatusBar = nullptr;
    LastDeviceStatus = DeviceStatusRecord{};
    IoModuleFlags = LastIoModuleFlags = 0;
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
    StepState = 0;
    StatusLamps = TStatusLamps{};
    StatusMessageList.clear();
    RLTeachReady = RLTeachReadyPrevious = 0;
}
