/*
 * Turns command line options into a FirmwareArguments and lays these over a device profile. The
 * caller offers arguments one at a time to ParseFirmwareArgument, which checks the value and
 * stores it as an optional, so that ApplyTo can tell a given value from an absent one. ApplyTo has
 * to run before the FirmwareDevice is built, because its constructor fills flash from the profile.
 * The serial number and the no-firmware choice travel in the device options instead.
 */
#include "FirmwareOptions.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qzsim {
namespace {

// "a.b[.c[.d]]" with each part a decimal number within its limit.
bool ParseParts(const std::string& text, size_t minParts, std::vector<unsigned long>& parts,
                const std::vector<unsigned long>& limits)
{
    parts.clear();
    size_t pos = 0;
    // The comparison includes the end of the text so that a trailing dot yields one more, empty
    // part and is refused: "1." fails at position 2. An empty text fails the same way.
    while (pos <= text.size()) {
        const size_t dot = text.find('.', pos);
        const std::string part = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        // Five digits are enough for 65535 and keep strtoul far from overflowing; the digit check
        // also keeps out signs and spaces.
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        parts.push_back(std::strtoul(part.c_str(), nullptr, 10));
        // The count is tested before the limit is looked up, so a part too many does not index
        // past the limits.
        if (parts.size() > limits.size() || parts.back() > limits[parts.size() - 1]) return false;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return parts.size() >= minParts;
}

// Base 0 accepts 0x for hexadecimal and a leading 0 for octal, so "010" is 8. Out may be changed
// even when the result is false.
bool Number(const std::string& text, unsigned long max, unsigned long& out)
{
    // strtoul would turn an empty text into 0 and stop at its end, which the check below would
    // accept.
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    // The whole text must be used up, so "12abc" fails. A leading minus is refused because strtoul
    // would wrap the value into a large positive one.
    return *end == '\0' && text[0] != '-' && out <= max;
}

}  // namespace

// Options that were not given leave the profile's own values alone. The identification parameters
// can be switched off here but not on.
void FirmwareArguments::ApplyTo(DeviceProfile& p) const
{
    if (firmware) p.firmware = *firmware;
    if (loader) p.loader = *loader;
    if (logic) {
        p.logicMajor = logic->first;
        p.logicMinorTenths = logic->second;
    }
    if (article) p.articleCode = *article;
    if (hwCode) p.hwCode = *hwCode;
    if (memorySeed) p.memorySeed = *memorySeed;
    if (deviceType) p.deviceType = *deviceType;
    if (noIdentification) p.identificationParams = false;
}

// The result tells whether the argument was one of these options, not whether it was good: a wrong
// value also returns true, with error set. Error is not cleared on success, so the caller has to
// start with an empty one.
bool ParseFirmwareArgument(int argc, char** argv, int& i, FirmwareArguments& args, std::string& error)
{
    const std::string a = argv[i];
    static const char* withValue[] = {"--firmware", "--loader", "--logic",       "--article",
                                      "--hw-code",  "--serial", "--memory-seed", "--device-type"};
    if (a == "--no-firmware") {
        args.device.firmware = false;
        return true;
    }
    if (a == "--no-id-params") {
        args.noIdentification = true;
        return true;
    }
    bool known = false;
    for (const char* o : withValue) known = known || a == o;
    // Neither i nor error has changed here, so the caller can still try the argument elsewhere.
    if (!known) return false;
    if (i + 1 >= argc) {
        error = a + " needs a value";
        return true;
    }
    const std::string v = argv[++i];
    std::vector<unsigned long> parts;
    unsigned long n = 0;
    if (a == "--firmware" || a == "--loader") {
        // The limits match the "d.dd.dd" version text in the boot image and make the narrowing
        // casts below lossless.
        if (!ParseParts(v, 2, parts, {9, 99, 99, 65535})) {
            error = a + " wants MAJOR.MINOR[.PATCH[.BUILD]], got " + v;
            return true;
        }
        // Only the date survives from these defaults. Missing parts become 0 instead: "--firmware
        // 2.5" gives 2.5.0 build 0.
        SimVersion s = a == "--firmware" ? SimVersion{1, 15, 13, 7, 13, 5, 2012} : SimVersion{1, 3, 2, 0, 2, 3, 2011};
        s.major = uint8_t(parts[0]);
        s.minor = uint8_t(parts[1]);
        s.patch = parts.size() > 2 ? uint8_t(parts[2]) : 0;
        s.build = parts.size() > 3 ? uint16_t(parts[3]) : 0;
        (a == "--firmware" ? args.firmware : args.loader) = s;
    } else if (a == "--logic") {
        // Tenths are a single digit, so "1.5" is taken and "1.15" refused.
        if (!ParseParts(v, 2, parts, {255, 9})) {
            error = "--logic wants MAJOR.TENTHS (e.g. 1.5), got " + v;
            return true;
        }
        args.logic = std::make_pair(uint8_t(parts[0]), uint8_t(parts[1]));
    } else if (a == "--article") {
        if (!Number(v, 0xFFFFFFFFul, n))
            error = "--article wants a number";
        else
            args.article = uint32_t(n);
    } else if (a == "--memory-seed") {
        if (!Number(v, 0xFFFFFFFFul, n))
            error = "--memory-seed wants a number";
        else
            args.memorySeed = uint32_t(n);
    } else if (a == "--device-type") {
        if (!Number(v, 0xFF, n))
            error = "--device-type wants a number up to 0xFF";
        else
            args.deviceType = uint32_t(n);
    } else if (a == "--hw-code") {
        if (!Number(v, 0xFFFF, n))
            error = "--hw-code wants a number up to 0xFFFF";
        else
            args.hwCode = uint16_t(n);
    } else {
        // This branch is --serial by elimination. A name added to withValue without a branch of
        // its own would end up here.
        if (!Number(v, 0xFFFFFFFFul, n))
            error = "--serial wants a number";
        else
            args.device.serial = uint32_t(n);
    }
    return true;
}

std::string FirmwareOptionsUsage()
{
    return "the device's programs (its flash follows them; a firmware update changes them):\n"
           "  --firmware M.mm.pp[.BUILD]  application firmware version (default by profile)\n"
           "  --loader M.mm.pp            boot loader version\n"
           "  --logic M.T                 logic version (major, tenths)\n"
           "  --article N  --hw-code N  --serial N   article number, hardware code, the device's own\n"
           "                              value in its flash configuration\n"
           "  --no-firmware               flash holds no valid firmware: the device runs its boot loader\n"
           "  --serial 0xFFFFFFFF         an erased device value in the flash configuration\n"
           "  --memory-seed N             content of memory area 3 and of the flash configuration\n"
           "                              (0: the fixed pattern), so that two devices differ\n"
           "  --device-type N             device parameter 28: family (high nibble) and fieldbus\n"
           "  --no-id-params              the device does not know parameters 75 to 78\n";
}

}  // namespace qzsim
