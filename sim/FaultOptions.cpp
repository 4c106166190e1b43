/*
 * Turns one fault written as text into a Fault and supplies the matching help text. The parser
 * splits the text at commas, takes the first item as the kind and each later one as key=value, and
 * stops at the first item it can't accept. No state is kept between calls apart from the constant
 * table of kinds.
 */
#include "FaultOptions.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace qzsim {

std::string FaultHelp()
{
    return "kinds: no-answer late foreign error error-noparam length64 short-report short-status unplug\n"
           "keys:  cmd=<command byte> id=<parameter/block/area/direct sub-command> skip=<n> count=<n, -1 always> "
           "delay=<ms>\n"
           "       code=<n> section=<1 host, 2 comm, 3 device> param=<n> len=<status bytes>\n";
}

// When this returns false, fault has already been reset and may hold the items read before the bad
// one, so callers must not use it. A key given twice keeps its last value.
bool ParseFault(const std::string& spec, Fault& fault, std::string* error)
{
    static const std::map<std::string, FaultKind> kinds = {
        {"no-answer", FaultKind::NoAnswer},
        {"late", FaultKind::Late},
        {"foreign", FaultKind::Foreign},
        {"error", FaultKind::ErrorAnswer},
        {"error-noparam", FaultKind::ErrorAnswerNoParam},
        {"length64", FaultKind::LengthByte64},
        {"short-report", FaultKind::ShortReport},
        {"short-status", FaultKind::ShortStatus},
        {"unplug", FaultKind::Unplug},
    };
    fault = Fault{};
    std::stringstream in(spec);
    std::string item;
    bool first = true;
    // An empty spec yields no item at all and is caught after the loop, while an empty item
    // between two commas fails for lack of '='.
    while (std::getline(in, item, ',')) {
        if (first) {
            first = false;
            auto it = kinds.find(item);
            if (it == kinds.end()) {
                if (error) *error = "unknown fault kind \"" + item + "\"";
                return false;
            }
            fault.kind = it->second;
            // Set before the keys are read, so that a later cmd= or count= still overrides these
            // values.
            if (fault.kind == FaultKind::ShortStatus) {
                fault.command = 0x21;
                fault.count = -1;
            }
            continue;
        }
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            if (error) *error = "expected key=value, got \"" + item + "\"";
            return false;
        }
        const std::string key = item.substr(0, eq), text = item.substr(eq + 1);
        char* end = nullptr;
        // Base 0 takes hex and octal too: "0x23" is 35 and "010" is 8. A number too big for long
        // comes back as its limit, which the range checks below refuse.
        const long v = std::strtol(text.c_str(), &end, 0);
        // Empty text needs its own test, because the end pointer then stands on the terminator as
        // after a good number. "12ms" fails since 'm' is left over.
        if (text.empty() || *end != '\0') {
            if (error) *error = "not a number: \"" + text + "\"";
            return false;
        }
        // Both bounds are inclusive. It must run before the narrowing casts, or cmd=256 would
        // silently become 0.
        auto inRange = [&](long lo, long hi) {
            if (v < lo || v > hi) {
                if (error) *error = key + " out of range";
                return false;
            }
            return true;
        };
        if (key == "cmd") {
            if (!inRange(0, 255)) return false;
            fault.command = uint8_t(v);
        } else if (key == "id") {
            if (!inRange(0, 65535)) return false;
            fault.objectId = uint16_t(v);
        } else if (key == "skip") {
            if (!inRange(0, 1000000000)) return false;
            fault.skip = int(v);
        } else if (key == "count") {
            if (!inRange(-1, 1000000000)) return false;
            fault.count = int(v);
        } else if (key == "delay") {
            if (!inRange(0, 3600000)) return false;
            fault.delay = std::chrono::milliseconds(v);
        } else if (key == "code" || key == "section" || key == "param") {
            if (!inRange(0, 255)) return false;
            (key == "code" ? fault.code : key == "section" ? fault.section : fault.parameter) = uint8_t(v);
        } else if (key == "len") {
            if (!inRange(0, 50)) return false;
            fault.statusLength = uint8_t(v);
        } else {
            if (error) *error = "unknown key \"" + key + "\"";
            return false;
        }
    }
    if (first) {
        if (error) *error = "empty fault";
        return false;
    }
    return true;
}

}  // namespace qzsim
