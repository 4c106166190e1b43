#include "scanner/ScannerList.h"

#include <cstdio>
#include <iterator>

#include "RegularFile.h"
#include "scanner/ScannerSetTransfer.h"
#include "scanner/ScannerState.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"

namespace {

constexpr int kEnoughTypes = 5;
// Scanner codes from 128 on name the user sets: a list holds no more standard types than that.
constexpr uint16_t kMostStandardTypes = 128;
constexpr size_t kLineLimit = 99;  // characters of a line that count, its line end included
constexpr int32_t kErrListTooShort = 143;
const char* const kAutoDetectEntry = "WZ_AutoDetect";

void AddEntry(std::vector<std::u16string>& list, const std::string& ansiName, int32_t flags)
{
    if (ScannerTypeCount < kScannerFlagEntries) ScannerFlags[ScannerTypeCount] = flags;
    ++ScannerTypeCount;
    list.push_back(AnsiToWide(ansiName));
}

// One line of SCANNER.LST as a list entry. Returns false for a line to skip; sets *stop when
// the flag word cannot be read.
bool ParseLine(const std::string& content, bool hasLineEnd, std::string* name, int32_t* flags, bool* stop)
{
    // What counts of the line: at most 99 characters, its line end taken as one; a longer
    // line's rest is dropped, so that it cannot shift the codes of the lines after it.
    std::string counted = content.substr(0, kLineLimit);
    if (hasLineEnd && content.size() < kLineLimit) counted.push_back('\n');
    if (counted.size() <= 3) return false;
    const auto first = static_cast<unsigned char>(counted[3]);
    if (first < 0x22 || first > 0x7E) return false;
    unsigned value = 0;
    if (std::sscanf(counted.c_str(), "%2x", &value) != 1) {
        *stop = true;
        return false;
    }
    *flags = int32_t(value);
    *name = counted.substr(3);
    if (!name->empty() && name->back() == '\n') name->pop_back();
    return true;
}

// Offline: false when something was shown.
bool BuildFromFile(std::vector<std::u16string>& list)
{
    bool quiet = true;
    std::string text;
    if (qzplatform::ReadRegularFile(AppFolder + "SCANNER.LST", kScannerListMaxBytes, text) !=
        qzplatform::FileRead::Read) {
        GetPrompts().MessageBox(MsgKind::Error, u"", DiskText(177, false), MsgButtons::Ok);
        return false;
    }
    size_t pos = 0;
    while (pos < text.size() && ScannerTypeCount < kMostStandardTypes) {
        size_t end = text.find('\n', pos);
        const bool hasLineEnd = end != std::string::npos;
        if (!hasLineEnd) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (hasLineEnd && !line.empty() && line.back() == '\r') line.pop_back();  // CR LF
        pos = hasLineEnd ? end + 1 : end;

        std::string name;
        int32_t flags = 0;
        bool stop = false;
        if (!ParseLine(line, hasLineEnd, &name, &flags, &stop)) {
            if (!stop) continue;
            ShowErrorEx(27, KIND_ERROR, ERR_HOST, 0, 0, 0);
            quiet = false;
            break;
        }
        if (ScannerTypeCount == 0) AutoDetectText = kAutoDetectEntry;
        AddEntry(list, name, flags);
    }
    list.push_back(u"USER_0_NotDef");
    list.push_back(u"USER_1_NotDef");
    return quiet;
}

// A device set's name, or false when it cannot be read (shown) or holds no data.
bool ReadSetName(uint16_t set, std::string* name, bool* shown)
{
    ErrorInfo error{};
    if (ReadScannerSet(set, &error) != 1) {
        *shown = true;
        return false;
    }
    *name = ScannerSet.Name();
    return !name->empty();
}

void ReadSetZero(bool* shown)
{
    std::string name;
    AutoDetectText = ReadSetName(0, &name, shown) ? name + "*" : "ErrorAutoDetect";
    ScannerSet.SetName(kAutoDetectEntry);
}

// Online: false when something was shown.
bool BuildFromDevice(std::vector<std::u16string>& list)
{
    bool shown = false;
    ScannerFlags[7] = SCANNER_FLAG_LINEAR;  // position 7 is taken as the linear head
    ReadSetZero(&shown);
    list.push_back(AnsiToWide(kAutoDetectEntry));
    ++ScannerTypeCount;
    for (uint16_t n = 1; n < 128; ++n) {
        std::string name;
        if (!ReadSetName(n, &name, &shown)) break;
        if (name == "WZ Reserved") continue;
        list.push_back(AnsiToWide(name));
        ++ScannerTypeCount;
    }
    if (ScannerTypeCount >= kEnoughTypes) {
        for (uint16_t k = 0; k < 2; ++k) {
            std::string name;
            const std::string entry = "USER_" + std::to_string(k) + "_";
            list.push_back(AnsiToWide(entry + (ReadSetName(uint16_t(128 + k), &name, &shown) ? name : "NotDef")));
        }
    }
    return !shown;
}

}  // namespace

int BuildScannerList(std::vector<std::u16string>& list, ErrorInfo* error)
{
    error->code = 0;
    list.clear();
    std::fill(std::begin(ScannerFlags), std::end(ScannerFlags), 0);
    ScannerTypeCount = 0;
    const bool quiet = CurrentDataPath.SourceKind == SOURCE_FILE ? BuildFromFile(list) : BuildFromDevice(list);
    if (ScannerTypeCount >= kEnoughTypes) return 1;
    // Never end a command silently: a list too short without a message of its own says so.
    if (quiet)
        GetPrompts().MessageBox(MsgKind::Error, u"",
                                FormatText(SectionText(kErrListTooShort, u"ERR_HOST", 80), {int(ScannerTypeCount)}),
                                MsgButtons::Ok);
    return 0;
}

void ReadAutoDetectName()
{
    bool shown = false;
    ReadSetZero(&shown);
}
