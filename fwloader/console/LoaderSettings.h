// The settings of one loader run: defaults, switches, configuration scripts and
// the language line of KONFIG.CFG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fwldr {

// Transports, numbered as the download library numbers its drivers.
enum LoaderTransport : int {
    TRANSPORT_NONE = 0,
    TRANSPORT_CAN_ISA = 1,
    TRANSPORT_CAN_DONGLE = 2,
    TRANSPORT_V24 = 3,
    TRANSPORT_ETHERNET = 4,
    TRANSPORT_USB = 5,
    TRANSPORT_CAN_PEAK = 6,
};

// Protocols, numbered as the download library numbers them.
enum LoaderProtocol : int {
    PROTOCOL_NONE = 0,
    PROTOCOL_CANOPEN = 1,
    PROTOCOL_CAN_ALTID = 2,
    PROTOCOL_V24 = 3,
    PROTOCOL_ETHERNET = 4,
    PROTOCOL_USB = 5,
};

// Codes of the loader itself (application module class and class 0).
inline constexpr uint16_t kErrUsbNeedsNt = 0x0001;
inline constexpr uint16_t kErrScriptNotFound = 0xF005;
inline constexpr uint16_t kErrWrongParameters = 0xF007;

// Text fields hold at most this many characters; longer values are refused.
inline constexpr std::size_t kMaxTextLength = 255;
// Longest script line, line end included.
inline constexpr std::size_t kMaxScriptLine = 99;

inline constexpr const char* kDefaultIpAddress = "192.168.0.100";

struct LoaderSettings {
    uint16_t firstSector = 0;
    int16_t canBaudId = 0;
    int16_t comPort = 0;
    int16_t v24BaudChoice = 0;
    int v24Baud = 0;
    uint16_t lastSector = 0;
    uint16_t mbSlot = 0;
    int language = 0;  // 1 English, any other value German
    int16_t lptPort = 0;
    int16_t canIrq = 0;
    int32_t fileOffset = -1;
    int16_t nodeId = 0;
    uint16_t segment = 0;
    uint16_t offset = 0;
    int16_t mParam = 0;
    std::string fileName;
    std::string usbNamePattern;
    int protocol = PROTOCOL_NONE;
    uint16_t zorb5 = 0;
    uint32_t rParam = 0;
    uint16_t flashStart = 0;
    uint16_t flashType = 0;
    uint16_t stayInLoader = 0;
    uint32_t byteCount = 0;
    uint16_t boardAddress = 0;
    std::string ipAddress = kDefaultIpAddress;
    int16_t functionCode = 0;
    bool fastProtocol = false;
    bool noTimeout = false;
    bool shortOutput = false;
    bool noKeyAfterError = false;
    int transport = TRANSPORT_CAN_ISA;
    uint16_t status = 0;
    std::string scriptName;
    bool isWindowsNt = true;  // this platform counts as the newer generation

    // Set marks of the letters that have one (index 0 = 'A'); H's mark is that of
    // its digit form.
    bool setMark[26] = {};

    bool English() const { return language == 1; }
    // True when the letter counts as set: its mark, or for the letters without a
    // mark a value that differs from the default.
    bool IsSet(char letter) const;
    void Mark(char letter) { setMark[letter - 'A'] = true; }
};

// Every field to its default, every mark cleared.
void InitSettings(LoaderSettings& s);

// One switch: letter, ':' and value (command-line argument or script line).
// Returns 0, or kErrWrongParameters when a value does not fit its field.
uint16_t ParseSwitch(LoaderSettings& s, std::string_view text);

// Copies the value up to the first ';' without trailing blanks and control
// characters. Returns false (destination untouched) when nothing is left.
bool TrimValue(std::string_view source, std::string& destination);

// Reads a configuration script (full name, extension included). Returns 0, kErrScriptNotFound
// (missing, or no regular file: a FIFO, a device, a folder) or kErrWrongParameters (an over-long
// line, or a file far larger than a script ever is).
uint16_t ReadDatFile(LoaderSettings& s, const std::string& name);

// Language from the first line of the loader's KONFIG.CFG in the given folder
// ("" = current folder). A missing file leaves the language alone, and so does anything that
// is no regular file of a sensible size.
void ReadKonfigCfg(LoaderSettings& s, const std::string& folder);

// How main treats one command-line argument.
enum class ArgKind { Switch, OneCharSwitch, ScriptName, Ignored, TooLong };
ArgKind ClassifyArgument(std::string_view arg);

// Applies one argument to the settings (switch, one-character switch or script
// name). Returns the status (0 or an error code).
uint16_t ApplyArgument(LoaderSettings& s, std::string_view arg);

// True when the first argument is the language switch that is applied before
// the banner.
bool IsEarlyLanguageSwitch(std::string_view arg);

// Serial baud index of a baud choice as the driver is opened.
int BaudOfChoice(int choice, int stored);

}  // namespace fwldr
