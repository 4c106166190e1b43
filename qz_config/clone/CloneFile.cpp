/*
 * Builds the tagged text lines of a clone file's header and reads such a header back. The line
 * builders return text ending in a newline, and ParseCloneHeader splits a header at those
 * newlines, shows each line in the memo and stores the recognised values in the globals below.
 * CheckCloneHeader verifies the whole file and hands out its header without parsing it, while
 * PreviewCloneHeader parses after a much lighter check. Values whose line is absent keep what an
 * earlier header left, except the family value, which the preview resets.
 */
#include "clone/CloneFile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "texts/Conversions.h"
#include "texts/Texts.h"
#include "update/LogicContainer.h"

uint32_t CloneFamilyValue = 0x20;
std::string CloneArticleNumber;
// True when the DA word was longer than 19 characters, so that CloneArticleNumber holds only its
// beginning.
bool CloneArticleNumberCut = false;
DeviceVersionRecord CloneFirmwareVersion;
DeviceVersionRecord CloneLoaderVersion;
TCloneHeaderMemo CloneHeaderMemo;

using namespace clonefile;

namespace {

// A digit is '0' plus the value of its decimal place (a value beyond the digits gives a
// character past '9', as the reader expects of such a header).
void Digits(std::string& s, unsigned v, int count)
{
    // The table limits count to 3.
    static constexpr unsigned kPlace[] = {1, 10, 100};
    for (int i = count - 1; i >= 0; --i) {
        const unsigned digit = v / kPlace[i];
        // Only the leading place is left unreduced: 12 written with one digit gives '0' + 12,
        // which is '<'.
        s += char('0' + (i == count - 1 ? digit : digit % 10));
    }
}

bool IsRegularFile(const std::string& path)
{
    // The error_code overload turns a failed query into false instead of an exception.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void MemoAppend(const std::u16string& line)
{
    if (CloneHeaderMemo.Append) CloneHeaderMemo.Append(line);
}

// sscanf's "%Nd": blanks skipped, an optional sign, then at most `width` characters in all.
bool ScanInt(const char*& p, int width, int& out)
{
    while (*p == ' ' || *p == '\t') ++p;
    // The width is counted from here, so a sign uses up one of the characters but skipped blanks
    // do not.
    const char* start = p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    int value = 0, digits = 0;
    while (p - start < width && std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0) {
        // On failure the sign is given back and out keeps its value, which lets callers preload
        // defaults.
        p = start;
        return false;
    }
    out = negative ? -value : value;
    return true;
}

bool Literal(const char*& p, char c)
{
    if (*p != c) return false;
    ++p;
    return true;
}

// Expects a two-character tag and a colon; lines with other tags, such as FI, VH and VL, change
// nothing.
void ParseLine(const std::string& line)
{
    if (line.size() < 3 || line[2] != ':') return;
    const std::string tag = line.substr(0, 2);
    if (tag == "VA") {
        const char* p = line.c_str() + 3;
        while (*p == ' ' || *p == '\t') ++p;
        uint32_t value = 0;
        int digits = 0;
        // Eight hex digits fill the 32-bit value exactly; further ones are ignored.
        while (digits < 8 && std::isxdigit(static_cast<unsigned char>(*p))) {
            value = value * 16 +
                    uint32_t(std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : std::tolower(*p) - 'a' + 10);
            ++p;
            ++digits;
        }
        if (digits) CloneFamilyValue = value;
    } else if (tag == "DA") {
        size_t from = 3;
        while (from < line.size() && std::isspace(static_cast<unsigned char>(line[from]))) ++from;
        size_t to = from;
        while (to < line.size() && !std::isspace(static_cast<unsigned char>(line[to]))) ++to;
        if (to == from) return;
        // A word longer than 19 characters never matches an article number.
        CloneArticleNumber = line.substr(from, std::min<size_t>(to - from, 19));
        CloneArticleNumberCut = to - from > 19;
    } else if (tag == "VF") {
        // The version starts at index 8, after "VF:F", three article digits and an underscore, so
        // a shorter line holds none.
        if (line.size() < 9) return;
        const char* p = line.c_str() + 8;
        // Preloaded with the current version, so fields after the point where a scan stops keep
        // their old values.
        int v[4] = {CloneFirmwareVersion.major, CloneFirmwareVersion.minor, CloneFirmwareVersion.patch,
                    CloneFirmwareVersion.build};
        // Index 12 tells the two forms apart. In "VF:F031_102.03.004.HEX" it is the '0' of the
        // patch, giving 1, 2, 3 and 4; in "VF:F031_102.HEX" it is the 'H', and patch and build
        // become 0.
        const bool withPatch = line.size() > 12 && std::isdigit(static_cast<unsigned char>(line[12]));
        if (withPatch) {
            if (ScanInt(p, 1, v[0]) && ScanInt(p, 2, v[1]) && Literal(p, '.') && ScanInt(p, 2, v[2]) && Literal(p, '.'))
                ScanInt(p, 3, v[3]);
        } else {
            if (ScanInt(p, 1, v[0])) ScanInt(p, 2, v[1]);
            v[2] = v[3] = 0;
        }
        CloneFirmwareVersion.major = uint8_t(v[0]);
        CloneFirmwareVersion.minor = uint8_t(v[1]);
        CloneFirmwareVersion.patch = uint8_t(v[2]);
        CloneFirmwareVersion.build = uint16_t(v[3]);
    } else if (tag == "VB") {
        const char* p = line.c_str() + 3;
        int v[3] = {CloneLoaderVersion.major, CloneLoaderVersion.minor, CloneLoaderVersion.patch};
        if (ScanInt(p, 1, v[0]) && Literal(p, '.') && ScanInt(p, 2, v[1]) && Literal(p, '.')) ScanInt(p, 2, v[2]);
        CloneLoaderVersion.major = uint8_t(v[0]);
        CloneLoaderVersion.minor = uint8_t(v[1]);
        CloneLoaderVersion.patch = uint8_t(v[2]);
        CloneLoaderVersion.build = 0;
    }
}

}  // namespace

// Article 5817031 with version 1.2, patch 3, build 4 gives "VF:F031_102.03.004.HEX". With patch 0
// both patch and build are left out, the short form ParseLine recognises.
std::string CloneVfLine(uint32_t articleCode, const DeviceVersionRecord& fw)
{
    char article[16];
    std::snprintf(article, sizeof article, "%07u", unsigned(articleCode));
    std::string s = "VF:F";
    // The padding to seven digits guarantees three characters from index 4 on.
    s.append(article + 4, std::min<size_t>(3, std::strlen(article) - 4));
    s += '_';
    Digits(s, fw.major, 1);
    Digits(s, fw.minor, 2);
    if (fw.patch != 0) {
        s += '.';
        Digits(s, fw.patch, 2);
        s += '.';
        Digits(s, fw.build, 3);
    }
    return s + ".HEX\n";
}

std::string CloneFiLine(const std::u16string& comment)
{
    // At most 80 characters, and no control character that would end or break a line.
    std::u16string text = comment.substr(0, kCommentLimit);
    for (char16_t& c : text)
        if (c < 0x20 || c == 0x7F) c = u' ';
    return "FI:" + WideToAnsi(text) + "\n";
}

std::string CloneVhLine(const std::u16string& versionAndDate)
{
    std::u16string text = versionAndDate.substr(0, 40);
    // A newline inside the text would end the header line early, so control characters become
    // blanks.
    for (char16_t& c : text)
        if (c < 0x20) c = u' ';
    return "VH:" + WideToAnsi(text) + "\n";
}

std::string CloneVbLine(const DeviceVersionRecord& loader)
{
    std::string s = "VB:";
    Digits(s, loader.major, 1);
    s += '.';
    Digits(s, loader.minor, 2);
    s += '.';
    Digits(s, loader.patch, 2);
    return s + "\n";
}

// 0x20 becomes "VA:00000020"; the fixed eight digits match what ParseLine reads at most.
std::string CloneVaLine(uint32_t parameter28)
{
    char b[16];
    std::snprintf(b, sizeof b, "VA:%08x\n", unsigned(parameter28));
    return b;
}

std::string CloneVlLine(uint8_t major, uint8_t minor)
{
    return std::string("VL:") + char('0' + major) + '.' + char('0' + minor) + "\n";
}

std::string CloneDaLine(const std::string& articleNumber) { return "DA:" + articleNumber + "\n"; }

// Drops the three-character tag and the newline: "VF:F031_102.HEX\n" gives "F031_102.HEX". A line
// of three characters or fewer gives an empty name.
std::string CloneFirmwareFileName(const std::string& vfLine)
{
    std::string name = vfLine.size() > 3 ? vfLine.substr(3) : std::string();
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

std::string CloneBootImageName(const DeviceVersionRecord& loader)
{
    char b[48];
    std::snprintf(b, sizeof b, "QZ9_FirmLoad/F618_%d%02d%02d", int(loader.major), int(loader.minor), int(loader.patch));
    std::string name = b;
    // A zero patch was printed as "00" and is cut off again: loader 1.2.0 gives F618_102.bin,
    // while 1.2.3 gives F618_10203.bin.
    if (loader.patch == 0) name.resize(name.size() - 2);
    return name + ".bin";
}

// Cuts the next line out of text in place, overwriting its newline with a null, and returns the
// start of the following line. The result is null, with line unchanged, when no newline comes
// before a null or the end of the buffer, or when the newline lies at index limit or later.
char* NextHeaderLine(char* text, size_t size, std::string& line, unsigned limit)
{
    for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
        if (text[i] != '\n') continue;
        if (i >= limit) return nullptr;
        text[i] = '\0';
        line.assign(text, i);
        return text + i + 1;
    }
    return nullptr;
}

int CheckCloneHeader(const std::string& path, uint8_t header[kHeaderSize])
{
    if (!IsRegularFile(path)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    // Read into a local copy first, so the caller's buffer stays untouched unless all checks pass.
    uint8_t h[kHeaderSize];
    bool ok = false;
    // Runs once; each failed check breaks out to the single fclose below.
    do {
        const int32_t length = GetFileLength(f);
        if (length <= int32_t(kHeaderSize)) break;
        std::rewind(f);
        if (std::fread(h, 1, kHeaderSize, f) != kHeaderSize) break;
        if (std::memcmp(h + kMarkerOffset, kMarker, 4) != 0) break;
        // The stored length is little-endian, so bytes 10 20 00 00 (hex) mean 0x2010, and must
        // equal the real file length.
        const uint32_t stored = uint32_t(h[kLengthOffset]) | uint32_t(h[kLengthOffset + 1]) << 8 |
                                uint32_t(h[kLengthOffset + 2]) << 16 | uint32_t(h[kLengthOffset + 3]) << 24;
        if (stored != uint32_t(length)) break;
        if (ByteSumOfFile(f) != 0) break;
        if (h[0] != 'V' || h[1] != 'F') break;
        ok = true;
    } while (false);
    std::fclose(f);
    if (!ok) return 0;
    std::memcpy(header, h, kHeaderSize);
    return 1;
}

void ParseCloneHeader(const uint8_t header[kHeaderSize])
{
    size_t start = 0;
    while (start < kHeaderSize) {
        size_t i = start;
        while (i < kHeaderSize && header[i] != 0 && header[i] != '\n') ++i;
        // A null byte or a line without its newline ends the parsing; the lines before it have
        // already taken effect.
        if (i >= kHeaderSize || header[i] != '\n') return;
        const std::string line(reinterpret_cast<const char*>(header) + start, i - start);
        MemoAppend(AnsiToWide(line));
        ParseLine(line);
        start = i + 1;
    }
}

std::string ArticleNumberOfType(int typeCode)
{
    switch (typeCode) {
    case 16: return "5817031";
    case 32: return "5817032";
    case 33: return "5817033";
    case 34: return "5817034";
    case 35: return "5817035";
    default: return "0000000";
    }
}

void PreviewCloneHeader(const std::string& path)
{
    // Reset before the file is looked at, so an unreadable file or a header without a VA value
    // leaves the default.
    CloneFamilyValue = 0x20;
    if (CloneHeaderMemo.Clear) CloneHeaderMemo.Clear();
    if (!IsRegularFile(path)) return;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    uint8_t header[kHeaderSize];
    const size_t n = std::fread(header, 1, kHeaderSize, f);
    std::fclose(f);
    // Only a full header starting with "VF" is required here; length, marker and byte sum are left
    // to CheckCloneHeader. A file that opens but fails this test puts a message in the memo, while
    // one that cannot be opened leaves it empty.
    if (n == kHeaderSize && header[0] == 'V' && header[1] == 'F')
        ParseCloneHeader(header);
    else
        MemoAppend(DiskText(345, false));
}
