/*
 * Finds the newest firmware file by its name and decides from the version digits in a name whether
 * the file may be used. FindNewestFile lists a folder below AppFolder and keeps the name that
 * compares highest. The version functions all read their digits through ScanVersion, and
 * CheckFirmwareFileName passes its result on to VersionAtLeast. Both of these depend on
 * DeviceIdentified, but in opposite ways: without an identified device VersionAtLeast says no,
 * while CheckFirmwareFileName lets the name pass.
 */
#include "update/FirmwareFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"

namespace {

// The length check keeps prefix and suffix from sharing characters: "ABC" does not match the
// prefix "AB" with the suffix "BC". The casts are needed because tolower is undefined for negative
// char values.
bool MatchesIgnoringCase(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    if (name.size() < prefix.size() + suffix.size()) return false;
    auto same = [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); };
    return std::equal(prefix.begin(), prefix.end(), name.begin(), same) &&
           std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()), same);
}

// Reads a number of at most `width` digits (0: any) as scanf's %d does: an optional sign, then
// at least one digit.
bool ScanNumber(const std::string& s, size_t& pos, int width, int& out)
{
    // Works on a copy, so that pos and out stay untouched when no digit follows.
    size_t p = pos;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        negative = s[p] == '-';
        ++p;
        if (width) --width;
    }
    const size_t start = p;
    long v = 0;
    while (p < s.size() && std::isdigit((unsigned char)s[p]) && (width == 0 || int(p - start) < width)) {
        v = v * 10 + (s[p] - '0');
        ++p;
    }
    if (p == start) return false;
    out = int(negative ? -v : v);
    pos = p;
    return true;
}

// Reads "%1d%2d", "%1d%2d.%2d" or "%1d%2d.%2d.%d" (points = how many "." parts follow) from
// `pos`; returns how many values were read.
int ScanVersion(const std::string& s, size_t pos, int points, int values[4])
{
    static constexpr int widths[] = {1, 2, 2, 0};
    int read = 0;
    for (int i = 0; i < 2 + points; ++i) {
        if (i >= 2) {
            // A missing point ends the scan without an error. The values read so far count, and
            // the remaining entries keep what the caller put there.
            if (pos >= s.size() || s[pos] != '.') break;
            ++pos;
        }
        if (!ScanNumber(s, pos, widths[i], values[i])) break;
        ++read;
    }
    return read;
}

}  // namespace

std::string NamePart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched after the folder is cut off, so a point in a folder name does no harm. Only the
    // last extension goes: "x/F1.02.bin" gives "F1.02".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

// Returns nothing: it swaps the two so that b holds the higher name part, and leaves equal ones in
// place. The order is by character, so it follows the numbers only where they have the same count
// of digits.
void IsNewerFileName(std::string& a, std::string& b)
{
    if (std::strcmp(NamePart(a).c_str(), NamePart(b).c_str()) > 0) std::swap(a, b);
}

// The pattern may hold a folder and one '*', and text after that star is taken literally. result
// receives the bare file name without the folder, and stays unchanged when false is returned.
bool FindNewestFile(const std::string& pattern, std::string& result)
{
    const size_t slash = pattern.find_last_of('/');
    const std::string folder = AppFolder + (slash == std::string::npos ? "" : pattern.substr(0, slash + 1));
    const std::string filePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const size_t star = filePattern.find('*');
    const std::string prefix = filePattern.substr(0, star);
    const std::string suffix = star == std::string::npos ? "" : filePattern.substr(star + 1);

    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (!MatchesIgnoringCase(name, prefix, suffix)) continue;
        // Without a star the prefix is the whole pattern, so equal length turns the prefix match
        // into a match of the full name.
        if (star == std::string::npos && name.size() != prefix.size()) continue;
        struct stat st {};
        if (stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(dir);
    if (names.empty()) return false;
    // A fixed order stands for the search order, so that of equal name parts the result is the
    // same on every run.
    std::sort(names.begin(), names.end());
    std::string best = names.front();
    for (size_t i = 1; i < names.size(); ++i) {
        // Copies, because the call may swap its arguments. With equal name parts b stays the later
        // name, so the last one in sorted order wins.
        std::string a = best, b = names[i];
        IsNewerFileName(a, b);
        best = b;
    }
    result = best;
    return true;
}

// The length of the leading run of digits and points selects the form: "117" gives 1 and 17,
// "117.06" adds patch 6, and nine or more characters, as in "117.06.12", add a build number. Other
// lengths return false with patch and build set to 0 and major and minor unchanged.
bool ParseVersionString(const std::string& text, int& major, int& minor, int& patch, int& build)
{
    patch = 0;
    build = 0;
    size_t n = 0;
    while (n < text.size() && (std::isdigit((unsigned char)text[n]) || text[n] == '.')) ++n;
    if (n > 0 && text[n - 1] == '.') --n;
    // Values read before a failure stay written, as a scan leaves them.
    int v[4] = {major, minor, patch, build};
    if (n == 3) {
        const int r = ScanVersion(text, 0, 0, v);
        if (r >= 1) major = v[0];
        if (r >= 2) minor = v[1];
        return r == 2;
    }
    if (n == 6) {
        const int r = ScanVersion(text, 0, 1, v);
        if (r >= 1) major = v[0];
        if (r >= 2) minor = v[1];
        if (r >= 3) patch = v[2];
        return r == 3;
    }
    if (n >= 9) {
        const int r = ScanVersion(text, 0, 2, v);
        if (r >= 1) major = v[0];
        if (r >= 2) minor = v[1];
        if (r >= 3) patch = v[2];
        if (r >= 4) build = v[3];
        return r == 4;
    }
    return false;
}

// Unlike ParseVersionString it does not look at the length: "117.06" gives 1 and 17, and the rest
// is ignored.
bool ReadShortVersion(const std::string& text, int& major, int& minor)
{
    int v[4] = {major, minor, 0, 0};
    const int r = ScanVersion(text, 0, 0, v);
    if (r >= 1) major = v[0];
    if (r >= 2) minor = v[1];
    return r == 2;
}

bool VersionAtLeast(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, unsigned f)
{
    if (DeviceIdentified == 0) return false;
    a &= 0xFF, b &= 0xFF, c &= 0xFF, d &= 0xFF, e &= 0xFF, f &= 0xFF;
    return a > d || (a == d && b > e) || (a == d && b == e && c >= f);
}

bool ConfirmUncheckedFirmware()
{
    std::u16string text;
    JoinStatTexts(text, 2, 41, 42);
    // Any answer other than Yes counts as a refusal.
    return GetPrompts().MessageBox(MsgKind::Warning, u"", text, MsgButtons::YesCancel) == MsgResult::Yes;
}

bool CheckFirmwareFileName(const std::string& name)
{
    // Without an identified device, or with BootState set, there is nothing to compare the name
    // with, so it passes without a question.
    if (DeviceIdentified == 0 || MainFlags.BootState != 0) return true;
    if (DeviceHwCode == 0x9120) return true;
    auto digit = [&](size_t i) { return i < name.size() && std::isdigit((unsigned char)name[i]); };
    if (name.size() >= 5 && name[0] == 'F' && digit(1) && digit(2) && digit(3) && name[4] == '_') {
        // Fields that cannot be read count 0.
        int v[4] = {0, 0, 0, 0};
        // In "F123_117.06" the version starts at index 5 and index 9 is the first digit after the
        // point, giving 1, 17, 6. Without a digit there the patch counts as 0, so "F123_117_X" is
        // 1.17.0 and falls below the limit.
        if (name.size() >= 10 && digit(9)) {
            ScanVersion(name, 5, 1, v);
        } else {
            ScanVersion(name, 5, 0, v);
            v[2] = 0;
        }
        const unsigned major = unsigned(v[0]) & 0xFF, minor = unsigned(v[1]) & 0xFF, patch = unsigned(v[2]) & 0xFF;
        // 1.15.50 and 1.16.50 are let through by name, although they lie below the limit of
        // 1.17.6.
        if (VersionAtLeast(major, minor, patch, 1, 17, 6) || (major == 1 && minor == 15 && patch == 50) ||
            (major == 1 && minor == 16 && patch == 50))
            return true;
        // With this hardware code the user decides. Every other code that gets this far is refused
        // with an error message.
        if (DeviceHwCode == 0xFFFF) return ConfirmUncheckedFirmware();
        GetPrompts().MessageBox(MsgKind::Error, u"", StatText(43), MsgButtons::Ok);
        return false;
    }
    // A name of another form carries no version that could be compared, so the user is asked.
    return ConfirmUncheckedFirmware();
}
