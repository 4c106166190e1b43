#include "LoaderSettings.h"

#include "CaseFreeName.h"
#include "RegularFile.h"
#include "ValueScan.h"

#include <cctype>

namespace fwldr {

namespace {

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool LoaderSettings::IsSet(char letter) const
{
    switch (letter) {
    case 'F': return mbSlot != 0;
    case 'J': return fileOffset != -1;
    case 'M': return mParam != 0;
    case 'P': return protocol != PROTOCOL_NONE;
    case 'Q': return zorb5 != 0;
    case 'R': return rParam != 0;
    default: return setMark[letter - 'A'];
    }
}

void InitSettings(LoaderSettings& s) { s = LoaderSettings{}; }

int BaudOfChoice(int choice, int stored)
{
    switch (choice) {
    case 1: return 7;
    case 2: return 8;
    case 3: return 10;
    case 4: return 11;
    case 5: return 12;
    default: return stored;
    }
}

bool TrimValue(std::string_view source, std::string& destination)
{
    std::size_t end = source.find(';');
    if (end == std::string_view::npos) end = source.size();
    // Blanks and control characters count as trailing junk. Bytes from 0x80 up belong to the value:
    // they are part of a name in UTF-8, whose last letter must not be cut off.
    while (end > 0 && static_cast<unsigned char>(source[end - 1]) <= 32) --end;
    if (end == 0) return false;
    destination.assign(source.substr(0, end));
    return true;
}

uint16_t ParseSwitch(LoaderSettings& s, std::string_view text)
{
    if (text.size() < 2) return 0;
    const char letter = Upper(text[0]);
    if (!IsUpperLetter(letter)) return 0;
    const std::string_view value = text.substr(2);
    const char first = value.empty() ? '\0' : value[0];

    if (letter == 'H' && !IsDigit(first)) {
        // Language: applies at every occurrence, the last one wins.
        s.language = (first == 'D' || first == 'd') ? 0 : 1;
        return 0;
    }
    if (s.IsSet(letter)) return 0;

    switch (letter) {
    case 'A': s.firstSector = static_cast<uint16_t>(ScanDecimal(value)); break;
    case 'B': s.canBaudId = static_cast<int16_t>(first - '0'); break;
    case 'C': s.comPort = static_cast<int16_t>(ScanHex(value, 8)); break;
    case 'D':
        s.v24BaudChoice = static_cast<int16_t>(ScanHex(value, 8));
        s.v24Baud = BaudOfChoice(s.v24BaudChoice >= 1 && s.v24BaudChoice <= 4 ? s.v24BaudChoice : 0, 7);
        break;
    case 'E': s.lastSector = static_cast<uint16_t>(ScanDecimal(value)); break;
    case 'F': s.mbSlot = static_cast<uint16_t>(ScanHex(value, 8)); return 0;  // no mark
    case 'G': return 0;
    case 'H': s.lptPort = static_cast<int16_t>(ScanHex(value, 8)); break;
    case 'I': s.canIrq = static_cast<int16_t>(ScanDecimal(value)); break;
    case 'J': s.fileOffset = static_cast<int32_t>(ScanHex(value, 8)); return 0;
    case 'K': s.nodeId = static_cast<int16_t>(ScanDecimal(value)); break;
    case 'L':
        s.segment = static_cast<uint16_t>(ScanHex(value, 4));
        s.offset = value.size() > 5 ? static_cast<uint16_t>(ScanHex(value.substr(5), 4)) : 0;
        break;
    case 'M': s.mParam = static_cast<int16_t>(ScanDecimal(value)); return 0;
    case 'N': {
        std::string name;
        if (!TrimValue(value, name)) return 0;  // empty: a later N still applies
        if (name.size() > kMaxTextLength) return kErrWrongParameters;
        s.fileName = name;
        break;
    }
    case 'O': {
        std::string word = ScanWord(value);
        if (word.size() > kMaxTextLength) return kErrWrongParameters;
        for (char& c : word) {
            if (c == '!') c = ' ';
        }
        s.usbNamePattern = word;
        break;
    }
    case 'P': s.protocol = first == '1' ? PROTOCOL_CAN_ALTID : PROTOCOL_CANOPEN; return 0;
    case 'Q': s.zorb5 = static_cast<uint16_t>(first - '0'); return 0;
    case 'R': s.rParam = ScanHex(value, 8); return 0;
    case 'S': s.flashStart = static_cast<uint16_t>(ScanHex(value, 4)); break;
    case 'T': s.flashType = static_cast<uint16_t>(ScanDecimal(value)); break;
    case 'U': return 0;
    case 'V': s.stayInLoader = first == '1' ? 1 : 0; break;
    case 'W': s.byteCount = ScanHex(value, 8); break;
    case 'X': s.boardAddress = static_cast<uint16_t>(ScanHex(value, 8)); break;
    case 'Y': {
        const std::string word = ScanWord(value);
        if (word.size() > kMaxTextLength) return kErrWrongParameters;
        s.ipAddress = word;
        break;
    }
    case 'Z': s.functionCode = static_cast<int16_t>(ScanDecimal(value)); break;
    default: return 0;
    }
    s.Mark(letter);
    return 0;
}

namespace {

// The loader's text files (configuration scripts, KONFIG.CFG) are a few hundred bytes; one of
// more than this is no such file.
constexpr std::size_t kMaxSettingsFile = 1u << 20;

// Reads a text file of the loader whole: only a regular file, opened without waiting, of at
// most kMaxSettingsFile bytes.
qzplatform::FileRead ReadSettingsFile(const std::string& path, std::string& content)
{
    return qzplatform::ReadRegularFile(path, kMaxSettingsFile, content);
}

// The next line of `text` from `at` on, in text mode: up to and including its line end, a
// carriage return before the line end dropped. Returns false at the end of the text.
bool NextLine(const std::string& text, std::size_t& at, std::string& line)
{
    if (at >= text.size()) return false;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
        line.assign(text, at);
        at = text.size();
        return true;
    }
    line.assign(text, at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.push_back('\n');
    at = end + 1;
    return true;
}

bool IsSwitchLine(const std::string& line) { return line.size() >= 3 && line[0] != ';' && line[1] == ':'; }

}  // namespace

uint16_t ReadDatFile(LoaderSettings& s, const std::string& name)
{
    // A file of the same folder whose name differs only in case is taken when the exact name
    // does not exist.
    const std::string found = qzplatform::FindCaseFree(name);
    if (found.empty()) return kErrScriptNotFound;
    std::string text;
    switch (ReadSettingsFile(found, text)) {
    case qzplatform::FileRead::Read: break;
    case qzplatform::FileRead::TooLong: return kErrWrongParameters;
    case qzplatform::FileRead::Missing:
    case qzplatform::FileRead::Unreadable: return kErrScriptNotFound;
    }
    std::string line;
    std::size_t at = 0;
    uint16_t result = 0;
    while (result == 0 && NextLine(text, at, line)) {
        if (!IsSwitchLine(line)) continue;  // comments, blank lines, free text
        if (line.size() > kMaxScriptLine) {
            result = kErrWrongParameters;
            break;
        }
        result = ParseSwitch(s, line);
    }
    return result;
}

void ReadKonfigCfg(LoaderSettings& s, const std::string& folder)
{
    // Anything but a readable regular file of a sensible size counts as no KONFIG.CFG.
    std::string text;
    if (ReadSettingsFile(folder + "KONFIG.CFG", text) != qzplatform::FileRead::Read) return;
    std::string line;
    std::size_t at = 0;
    NextLine(text, at, line);
    if (line.size() > kMaxScriptLine) line.resize(kMaxScriptLine);
    if (line.size() >= 3 && (line[0] == 'L' || line[0] == 'l') && (line[2] == 'E' || line[2] == 'e')) {
        s.language = 1;
    }
}

ArgKind ClassifyArgument(std::string_view arg)
{
    if (arg.size() > kMaxTextLength) return ArgKind::TooLong;
    if (arg.empty()) return ArgKind::Ignored;
    const char c = Upper(arg[0]);
    if (IsUpperLetter(c) || IsDigit(c)) {
        const bool switchForm = arg.size() >= 3 && arg[1] == ':' && arg[2] != '\\';
        if (IsUpperLetter(c) && switchForm) return ArgKind::Switch;
        return ArgKind::ScriptName;
    }
    if (arg.size() == 1) {
        switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '@':
        case '(':
        case ')':
        case '+':
        case '=': return ArgKind::OneCharSwitch;
        default: return ArgKind::Ignored;
        }
    }
    // A name beginning with '.' or an absolute path names the script.
    if (c == '.' || c == '/') return ArgKind::ScriptName;
    return ArgKind::Ignored;
}

uint16_t ApplyArgument(LoaderSettings& s, std::string_view arg)
{
    switch (ClassifyArgument(arg)) {
    case ArgKind::TooLong: return kErrWrongParameters;
    case ArgKind::Switch: return ParseSwitch(s, arg);
    case ArgKind::ScriptName: s.scriptName.assign(arg); return 0;
    case ArgKind::Ignored: return 0;
    case ArgKind::OneCharSwitch: break;
    }
    switch (arg[0]) {
    case '!': s.fastProtocol = true; break;
    case '#': s.transport = TRANSPORT_V24; break;
    case '$': s.transport = TRANSPORT_CAN_DONGLE; break;
    case '%': s.shortOutput = true; break;
    case '&':
    case '@': s.transport = TRANSPORT_ETHERNET; break;
    case '(': s.transport = TRANSPORT_CAN_PEAK; break;
    case ')': s.noKeyAfterError = true; break;
    case '+': s.noTimeout = true; break;
    case '=': s.transport = TRANSPORT_USB; break;
    default: break;
    }
    return 0;
}

bool IsEarlyLanguageSwitch(std::string_view arg)
{
    return arg.size() >= 3 && arg.size() <= kMaxTextLength && Upper(arg[0]) == 'H' && arg[1] == ':' &&
           static_cast<signed char>(arg[2]) >= 'A';
}

}  // namespace fwldr
