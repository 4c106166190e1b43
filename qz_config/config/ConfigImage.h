#pragma once
// The configuration image: the device's whole configuration as one 94,760-byte
// little-endian record, a 552-byte header of general settings followed by 512
// function records of 184 bytes. The same bytes, with three header settings in a
// file form, are the content of a configuration file (*.CDX).
//
// Every field is a 32-bit integer on a 4-byte boundary (the tool name excepted), so
// the structs below have no padding and their offsets are the record's offsets. Files
// and device data go through ImageToBytes / ImageFromBytes, which read and write
// each field in little-endian order explicitly.
#include <cstddef>
#include <cstdint>

constexpr int HEADER_SETTING_COUNT = 67;    // settings in use, byte 0 of the version word
constexpr int FUNCTION_RECORD_FORMAT = 52;  // byte 1 of the version word
constexpr int HEADER_RESERVED_COUNT = 70;   // ints kept for settings of newer versions
constexpr int FUNCTION_RECORD_COUNT = 512;
constexpr int FUNCTION_LINK_COUNT = 20;
constexpr int TOOL_NAME_SIZE = 16;

constexpr size_t CONFIG_HEADER_SIZE = 552;
constexpr size_t FUNCTION_RECORD_SIZE = 184;
constexpr size_t CONFIG_IMAGE_SIZE = CONFIG_HEADER_SIZE + FUNCTION_RECORD_COUNT * FUNCTION_RECORD_SIZE;  // 94,760
constexpr size_t OLD_CONFIG_FUNCTION_COUNT = 128;
constexpr size_t OLD_CONFIG_FILE_SIZE =
    CONFIG_HEADER_SIZE + OLD_CONFIG_FUNCTION_COUNT * FUNCTION_RECORD_SIZE;  // 24,104

constexpr size_t HEADER_SETTINGS_OFFSET = 4;  // first setting
constexpr size_t HEADER_LAST_SETTING_OFFSET = 268;
constexpr size_t HEADER_RESERVED_OFFSET = 272;

// Bits of FunctionRecord::Flags.
enum : int32_t {
    FLAG_AREA_REL = 0x01,
    FLAG_CLUSTER_MEMBER = 0x02,
    FLAG_CLUSTER_RIGHT = 0x04,
    FLAG_CLUSTER_LEFT = 0x08,
    FLAG_KO_LATCH = 0x20,
    FLAG_VALID_MASK = 0x2F,
};

// Bits of ConfigHeader::Variant.
enum : int32_t {
    VARIANT_SMALL_MODEL = 0x01,  // family 0x10, four functions
    VARIANT_FAMILY_30 = 0x02,
    VARIANT_FAMILY_40 = 0x04,
};

struct ConfigHeader {
    uint32_t Version;                         // 0: byte 0 header settings, byte 1 record format
    int32_t ReturnTrvMon;                     // 4
    int32_t RotDir;                           // 8
    int32_t PowerOnMove;                      // 12
    int32_t Scanner;                          // 16
    int32_t Out1Polarity;                     // 20
    int32_t Out2Polarity;                     // 24
    int32_t Out3Polarity;                     // 28
    int32_t Out4Polarity;                     // 32
    int32_t OutPulseTime;                     // 36
    int32_t SignalMode;                       // 40
    int32_t TeachCntClear;                    // 44
    int32_t ProfibusAddr;                     // 48
    int32_t DefaultAreaRel;                   // 52
    int32_t DefaultMode;                      // 56
    int32_t DefaultBackMode;                  // 60
    int32_t DefaultBackAngle;                 // 64
    int32_t DeviceParam39;                    // 68
    int32_t DefaultAngle;                     // 72
    int32_t DefaultTolerance;                 // 76
    int32_t DefaultIntensity;                 // 80
    int32_t DefaultOut1Funktion;              // 84
    int32_t DefaultOut2Funktion;              // 88
    int32_t DefaultOut3Funktion;              // 92
    int32_t DefaultOut4Funktion;              // 96
    int32_t DefaultArea1a;                    // 100
    int32_t DefaultArea1b;                    // 104
    int32_t DefaultArea2a;                    // 108
    int32_t DefaultArea2b;                    // 112
    int32_t Variant;                          // 116
    int32_t VertDistance;                     // 120
    int32_t RefAngle90;                       // 124
    int32_t RefToolLength;                    // 128
    int32_t SetupFlag;                        // 132
    int32_t Position1;                        // 136
    int32_t Position2;                        // 140
    int32_t CrashFreeArea;                    // 144
    int32_t HomePosOffset;                    // 148
    int32_t ToolChangeTime;                   // 152
    int32_t ProfibusOptions;                  // 156
    int32_t LimitPosition;                    // 160
    int32_t OutputsTime;                      // 164
    int32_t InFunc1;                          // 168
    int32_t InFunc3;                          // 172
    int32_t ScanningMode;                     // 176
    int32_t PrepositionIntensity;             // 180
    int32_t GoBackMonitoring;                 // 184
    int32_t HomePosVariant;                   // 188
    int32_t KoDetection;                      // 192
    int32_t DeviceNetOptions;                 // 196
    int32_t MacId;                            // 200
    int32_t DnBaudrate;                       // 204
    int32_t CrashFreeAreaRel;                 // 208
    int32_t Rescan;                           // 212
    int32_t DipTolerance1;                    // 216
    int32_t DipTolerance2;                    // 220
    int32_t DipTolerance3;                    // 224
    int32_t DipTolerance4;                    // 228
    int32_t MinTeachPos;                      // 232
    int32_t PrepositionOffset;                // 236
    int32_t ToleranceOffset;                  // 240
    int32_t AddTeachCycles;                   // 244
    int32_t DeviceParam92;                    // 248
    int32_t DeviceParam93;                    // 252
    int32_t DeviceParam94;                    // 256
    int32_t DeviceParam95;                    // 260
    int32_t DeviceParam96;                    // 264
    int32_t RelaySwitch;                      // 268
    int32_t Reserved[HEADER_RESERVED_COUNT];  // 272: settings of newer versions, kept as read
};

struct FunctionRecord {
    int32_t Used;                        // 0
    char ToolName[TOOL_NAME_SIZE];       // 4: Windows-1252, NUL-terminated
    int32_t Mode;                        // 20
    int32_t BackMode;                    // 24
    int32_t BackAngle;                   // 28
    int32_t Flags;                       // 32
    int32_t ObjectAngle;                 // 36
    int32_t TeachAngle;                  // 40
    int32_t Tolerance;                   // 44
    int32_t Intensity;                   // 48
    int32_t Out1Funktion;                // 52
    int32_t Out2Funktion;                // 56
    int32_t Out3Funktion;                // 60
    int32_t Out4Funktion;                // 64
    int32_t Area1a;                      // 68
    int32_t Area1b;                      // 72
    int32_t Area2a;                      // 76
    int32_t Area2b;                      // 80
    int32_t Counter;                     // 84
    int32_t AlarmCounter;                // 88
    int32_t NextFunction;                // 92
    int32_t NextFunctionKO;              // 96
    int32_t BackModeKO;                  // 100
    int32_t Links[FUNCTION_LINK_COUNT];  // 104: reserved for newer versions
};

struct ConfigImage {
    ConfigHeader Header;
    FunctionRecord Functions[FUNCTION_RECORD_COUNT];
};

static_assert(sizeof(ConfigHeader) == CONFIG_HEADER_SIZE);
static_assert(sizeof(FunctionRecord) == FUNCTION_RECORD_SIZE);
static_assert(sizeof(ConfigImage) == CONFIG_IMAGE_SIZE);
static_assert(CONFIG_IMAGE_SIZE == 94760 && OLD_CONFIG_FILE_SIZE == 24104);
static_assert(offsetof(ConfigHeader, DefaultMode) == 56);
static_assert(offsetof(ConfigHeader, Variant) == 116);
static_assert(offsetof(ConfigHeader, MacId) == 200);
static_assert(offsetof(ConfigHeader, RelaySwitch) == HEADER_LAST_SETTING_OFFSET);
static_assert(offsetof(ConfigHeader, Reserved) == HEADER_RESERVED_OFFSET);
static_assert(offsetof(FunctionRecord, Mode) == 20);
static_assert(offsetof(FunctionRecord, Out1Funktion) == 52);
static_assert(offsetof(FunctionRecord, Area1a) == 68);
static_assert(offsetof(FunctionRecord, BackModeKO) == 100);
static_assert(offsetof(FunctionRecord, Links) == 104);
static_assert(offsetof(ConfigImage, Functions) == CONFIG_HEADER_SIZE);

// Settings by header byte offset (4 to 268, a multiple of 4); other offsets read 0 and are not written.
int32_t GetHeaderSetting(const ConfigHeader& header, size_t offset);
void SetHeaderSetting(ConfigHeader& header, size_t offset, int32_t value);
// The default of the setting at a header offset (4 to 268), as a new configuration holds it.
int32_t HeaderSettingDefault(size_t offset);

// Output functions 1 to 4 of a record or of the header's defaults, by number k = 1..4.
int32_t& OutFunktion(FunctionRecord& record, int k);
int32_t OutFunktion(const FunctionRecord& record, int k);
int32_t DefaultOutFunktion(const ConfigHeader& header, int k);

// Explicit little-endian form of the image: `bytes` holds CONFIG_IMAGE_SIZE bytes.
void ImageToBytes(const ConfigImage& image, uint8_t* bytes);
// Fills the image from the first `length` bytes (at most CONFIG_IMAGE_SIZE); fields
// that the bytes do not reach keep their values. A field cut by `length` is not read.
void ImageFromBytes(ConfigImage& image, const uint8_t* bytes, size_t length);

// Default input-function codes, entry k - 1 for input k (inputs 1 and 3 are configurable).
extern const uint8_t InputFunctionDefaults[4];

// The program's parameter version: 67 header settings, record format 52, scanner set format 0x33.
uint32_t GetProgramParamVersion();

// Resets CurrentImage to a new configuration's defaults (unused records keep their other fields).
void SetImageDefaults();
// Fills `record` whole from the defaults of `defaults`; the record stays unused.
void InitFunctionRecord(const ConfigHeader& defaults, FunctionRecord& record);
// The DeviceNet MAC id between memory and file form: 63 and 0 swapped, all else unchanged.
int32_t ConvertMacIdFileForm(int32_t macId);

// The module-level images; zero-filled until first written.
extern ConfigImage CurrentImage;     // the configuration being edited
extern ConfigImage SavedImage;       // as at the last load, upload or save
extern ConfigImage PrintImage;       // what the print-out reads
extern ConfigImage DefaultsScratch;  // the settings dialog's current defaults
extern uint16_t FunctionCount;       // functions that the transfer handles (512 or 4)

constexpr size_t PROFINET_STATION_NAME_SIZE = 64;
extern char ProfinetStationName[PROFINET_STATION_NAME_SIZE];  // not part of the image
