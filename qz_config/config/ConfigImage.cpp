/*
 * Holds the configuration images and converts them to and from the raw byte layout of a file.
 * Header settings are addressed by byte offset, so one loop over the offsets serves encoding,
 * decoding and defaults, while function records go through a single field walker used in both
 * directions. Loading needs SetImageDefaults before ImageFromBytes, because decoding leaves values
 * beyond the end of the input untouched. The MAC id passes through the byte conversion unchanged
 * and is translated separately by ConvertMacIdFileForm.
 */
#include "config/ConfigImage.h"

#include <cstring>

#include "ByteOrder.h"

ConfigImage CurrentImage{};
// Receives a copy of CurrentImage at the end of each successful load.
ConfigImage SavedImage{};
ConfigImage PrintImage{};
ConfigImage DefaultsScratch{};
// The byte conversions below don't consult this variable; they walk the constant
// FUNCTION_RECORD_COUNT.
uint16_t FunctionCount = FUNCTION_RECORD_COUNT;
char ProfinetStationName[PROFINET_STATION_NAME_SIZE] = {};

// SetImageDefaults takes InFunc1 and InFunc3 from entries 0 and 2, while a -1 found in a file is
// replaced from HeaderDefaults. The values 1 and 3 stand in both tables and must be changed
// together, or new and loaded configurations would differ.
const uint8_t InputFunctionDefaults[4] = {1, 2, 3, 4};

namespace {

// Only the low word, 0x3443, goes into an image and is compared with a file's version. The loader
// reads its low byte as the number of header settings: 0x43 is 67, which matches offsets 4 to 268
// in steps of 4.
constexpr uint32_t PROGRAM_PARAM_VERSION = 0x32333443;

// Defaults of the header settings at offsets 4 to 268, in offset order.
constexpr int32_t HeaderDefaults[HEADER_SETTING_COUNT] = {
    0,      // 4   ReturnTrvMon
    1,      // 8   RotDir
    1,      // 12  PowerOnMove
    0,      // 16  Scanner
    1,      // 20  Out1Polarity
    1,      // 24  Out2Polarity
    1,      // 28  Out3Polarity
    1,      // 32  Out4Polarity
    0,      // 36  OutPulseTime
    0,      // 40  SignalMode
    0,      // 44  TeachCntClear
    50,     // 48  ProfibusAddr
    0,      // 52  DefaultAreaRel
    1,      // 56  DefaultMode
    0,      // 60  DefaultBackMode
    0,      // 64  DefaultBackAngle
    0,      // 68  DeviceParam39
    27000,  // 72  DefaultAngle
    300,    // 76  DefaultTolerance
    0,      // 80  DefaultIntensity
    1,      // 84  DefaultOut1Funktion
    2,      // 88  DefaultOut2Funktion
    2,      // 92  DefaultOut3Funktion
    1,      // 96  DefaultOut4Funktion
    0,      // 100 DefaultArea1a
    0,      // 104 DefaultArea1b
    0,      // 108 DefaultArea2a
    0,      // 112 DefaultArea2b
    0,      // 116 Variant
    0,      // 120 VertDistance
    0,      // 124 RefAngle90
    0,      // 128 RefToolLength
    0,      // 132 SetupFlag
    4000,   // 136 Position1
    13000,  // 140 Position2
    0,      // 144 CrashFreeArea
    0,      // 148 HomePosOffset
    0,      // 152 ToolChangeTime
    0,      // 156 ProfibusOptions
    0,      // 160 LimitPosition
    1,      // 164 OutputsTime
    1,      // 168 InFunc1 (InputFunctionDefaults[0])
    3,      // 172 InFunc3 (InputFunctionDefaults[2])
    0,      // 176 ScanningMode
    0,      // 180 PrepositionIntensity
    0,      // 184 GoBackMonitoring
    0,      // 188 HomePosVariant
    0,      // 192 KoDetection
    0,      // 196 DeviceNetOptions
    63,     // 200 MacId
    0,      // 204 DnBaudrate
    0,      // 208 CrashFreeAreaRel
    0,      // 212 Rescan
    10,     // 216 DipTolerance1
    100,    // 220 DipTolerance2
    300,    // 224 DipTolerance3
    1000,   // 228 DipTolerance4
    0,      // 232 MinTeachPos
    0,      // 236 PrepositionOffset
    0,      // 240 ToleranceOffset
    0,      // 244 AddTeachCycles
    10,     // 248 DeviceParam92
    0,      // 252 DeviceParam93
    2,      // 256 DeviceParam94
    0,      // 260 DeviceParam95
    0,      // 264 DeviceParam96
    0,      // 268 RelaySwitch
};

// Excludes the version word at offset 0, the reserved area and unaligned offsets. This also bounds
// the index into HeaderDefaults.
bool IsSettingOffset(size_t offset)
{
    return offset >= HEADER_SETTINGS_OFFSET && offset <= HEADER_LAST_SETTING_OFFSET && offset % 4 == 0;
}

// Record fields as (offset, pointer) pairs, for decoding field by field.
template <typename F>
void ForEachRecordInt(FunctionRecord& r, F&& f)
{
    // The order is the file layout: moving an entry changes the offset of its neighbours and makes
    // existing files unreadable.
    int32_t* fields[] = {&r.Used,           &r.Mode,         &r.BackMode,     &r.BackAngle,    &r.Flags,
                         &r.ObjectAngle,    &r.TeachAngle,   &r.Tolerance,    &r.Intensity,    &r.Out1Funktion,
                         &r.Out2Funktion,   &r.Out3Funktion, &r.Out4Funktion, &r.Area1a,       &r.Area1b,
                         &r.Area2a,         &r.Area2b,       &r.Counter,      &r.AlarmCounter, &r.NextFunction,
                         &r.NextFunctionKO, &r.BackModeKO};
    // Used sits at offset 0 and the tool name starts at 4, so the remaining integers begin at 20.
    // The last named field lands at 20 + 20 * 4 = 100 and the links follow from 104.
    f(size_t{0}, fields[0]);
    size_t off = 20;
    for (size_t i = 1; i < sizeof fields / sizeof fields[0]; ++i, off += 4) f(off, fields[i]);
    for (int32_t& link : r.Links) {
        f(off, &link);
        off += 4;
    }
}

void RecordToBytes(const FunctionRecord& r, uint8_t* p)
{
    // The cast only lets a const record share the walker; the lambda reads the fields and never
    // writes them.
    ForEachRecordInt(const_cast<FunctionRecord&>(r),
                     [p](size_t off, int32_t* field) { qzplatform::PutU32(p + off, static_cast<uint32_t>(*field)); });
    std::memcpy(p + 4, r.ToolName, TOOL_NAME_SIZE);
}

}  // namespace

int32_t GetHeaderSetting(const ConfigHeader& header, size_t offset)
{
    if (!IsSettingOffset(offset)) return 0;
    int32_t v;
    // Copying by offset relies on ConfigHeader having the same layout in memory as the settings
    // have in the file.
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&header) + offset, sizeof v);
    return v;
}

void SetHeaderSetting(ConfigHeader& header, size_t offset, int32_t value)
{
    // An offset that is no setting is ignored without notice, just as reading one gives 0.
    if (!IsSettingOffset(offset)) return;
    std::memcpy(reinterpret_cast<unsigned char*>(&header) + offset, &value, sizeof value);
}

int32_t HeaderSettingDefault(size_t offset)
{
    if (!IsSettingOffset(offset)) return 0;
    // For example, offset 72 gives index (72 - 4) / 4 = 17, the default angle 27000.
    return HeaderDefaults[(offset - HEADER_SETTINGS_OFFSET) / 4];
}

// Outputs count from 1, and any k outside 1 to 3 selects output 4. The result is a reference, so
// callers can assign through it.
int32_t& OutFunktion(FunctionRecord& record, int k)
{
    switch (k) {
    case 1: return record.Out1Funktion;
    case 2: return record.Out2Funktion;
    case 3: return record.Out3Funktion;
    default: return record.Out4Funktion;
    }
}

// Without the cast the call would pick this same overload and recurse forever.
int32_t OutFunktion(const FunctionRecord& record, int k) { return OutFunktion(const_cast<FunctionRecord&>(record), k); }

int32_t DefaultOutFunktion(const ConfigHeader& header, int k)
{
    switch (k) {
    case 1: return header.DefaultOut1Funktion;
    case 2: return header.DefaultOut2Funktion;
    case 3: return header.DefaultOut3Funktion;
    default: return header.DefaultOut4Funktion;
    }
}

// No length is passed, so the buffer must have room for the header and all FUNCTION_RECORD_COUNT
// records, used or not.
void ImageToBytes(const ConfigImage& image, uint8_t* bytes)
{
    qzplatform::PutU32(bytes, image.Header.Version);
    for (size_t off = HEADER_SETTINGS_OFFSET; off <= HEADER_LAST_SETTING_OFFSET; off += 4)
        qzplatform::PutU32(bytes + off, static_cast<uint32_t>(GetHeaderSetting(image.Header, off)));
    for (int i = 0; i < HEADER_RESERVED_COUNT; ++i)
        qzplatform::PutU32(bytes + HEADER_RESERVED_OFFSET + 4 * i, static_cast<uint32_t>(image.Header.Reserved[i]));
    for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n)
        RecordToBytes(image.Functions[n], bytes + CONFIG_HEADER_SIZE + FUNCTION_RECORD_SIZE * n);
}

void ImageFromBytes(ConfigImage& image, const uint8_t* bytes, size_t length)
{
    if (length > CONFIG_IMAGE_SIZE) length = CONFIG_IMAGE_SIZE;
    // Each value is taken only if it lies wholly within the input; otherwise the image keeps what
    // it held.
    auto fits = [length](size_t off, size_t size) { return off + size <= length; };
    if (fits(0, 4)) image.Header.Version = qzplatform::GetU32(bytes);
    for (size_t off = HEADER_SETTINGS_OFFSET; off <= HEADER_LAST_SETTING_OFFSET; off += 4)
        if (fits(off, 4)) SetHeaderSetting(image.Header, off, static_cast<int32_t>(qzplatform::GetU32(bytes + off)));
    for (int i = 0; i < HEADER_RESERVED_COUNT; ++i) {
        const size_t off = HEADER_RESERVED_OFFSET + 4 * i;
        if (fits(off, 4)) image.Header.Reserved[i] = static_cast<int32_t>(qzplatform::GetU32(bytes + off));
    }
    for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n) {
        const size_t base = CONFIG_HEADER_SIZE + FUNCTION_RECORD_SIZE * n;
        // Records lie in ascending order, so the first one that doesn't fit ends the loop. An
        // older file of 24,104 bytes stops here at n = 128, and later functions keep their
        // defaults.
        if (!fits(base, 4)) break;
        FunctionRecord& r = image.Functions[n];
        ForEachRecordInt(r, [&](size_t off, int32_t* field) {
            if (fits(base + off, 4)) *field = static_cast<int32_t>(qzplatform::GetU32(bytes + base + off));
        });
        if (fits(base + 4, TOOL_NAME_SIZE)) std::memcpy(r.ToolName, bytes + base + 4, TOOL_NAME_SIZE);
    }
}

uint32_t GetProgramParamVersion() { return PROGRAM_PARAM_VERSION; }

// Resets CurrentImage only, and must run before file content is laid over it.
void SetImageDefaults()
{
    ConfigHeader& h = CurrentImage.Header;
    h.Version = GetProgramParamVersion() & 0xFFFF;
    for (size_t off = HEADER_SETTINGS_OFFSET; off <= HEADER_LAST_SETTING_OFFSET; off += 4)
        SetHeaderSetting(h, off, HeaderSettingDefault(off));
    h.InFunc1 = InputFunctionDefaults[0];
    h.InFunc3 = InputFunctionDefaults[2];
    std::memset(ProfinetStationName, 0, sizeof ProfinetStationName);
    // The ten dashes are copied without a terminator; the zero fill before them supplies it.
    std::memcpy(ProfinetStationName, "----------", 10);
    // Other record fields keep their earlier values; InitFunctionRecord is what fills a whole
    // record.
    for (FunctionRecord& r : CurrentImage.Functions) {
        r.Used = 0;
        for (int32_t& link : r.Links) link = -1;
    }
    for (int32_t& v : h.Reserved) v = -1;
}

// Fills every field but leaves the record unused, so a caller that wants the function active sets
// Used afterwards.
void InitFunctionRecord(const ConfigHeader& defaults, FunctionRecord& record)
{
    const ConfigHeader d = defaults;  // the defaults may lie in the image being written
    record.Used = 0;
    std::memset(record.ToolName, 0, sizeof record.ToolName);
    record.Mode = d.DefaultMode;
    record.BackMode = d.DefaultBackMode;
    record.BackAngle = d.DefaultBackAngle;
    record.Flags = d.DefaultAreaRel;
    record.ObjectAngle = 0;
    record.TeachAngle = d.DefaultAngle;
    record.Tolerance = d.DefaultTolerance;
    record.Intensity = d.DefaultIntensity;
    record.Out1Funktion = d.DefaultOut1Funktion;
    record.Out2Funktion = d.DefaultOut2Funktion;
    record.Out3Funktion = d.DefaultOut3Funktion;
    record.Out4Funktion = d.DefaultOut4Funktion;
    record.Area1a = d.DefaultArea1a;
    record.Area1b = d.DefaultArea1b;
    record.Area2a = d.DefaultArea2a;
    record.Area2b = d.DefaultArea2b;
    record.Counter = 0;
    record.AlarmCounter = 0;
    record.NextFunction = -1;
    record.NextFunctionKO = -1;
    // The header has no separate default for this field, so it shares the one for BackMode.
    record.BackModeKO = d.DefaultBackMode;
    for (int32_t& link : record.Links) link = -1;
}

// Swaps 0 and 63 and leaves other values alone, so 5 stays 5. Applying it twice restores the
// input, which lets one function serve both directions, but a loaded value must be converted
// exactly once.
int32_t ConvertMacIdFileForm(int32_t macId)
{
    if (macId == 63) return 0;
    if (macId == 0) return 63;
    return macId;
}
