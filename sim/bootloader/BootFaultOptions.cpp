/*
 * Turns the text of a fault option into a BootFaultPlan and supplies the matching help text. The
 * text is split at commas: the first item picks the kind, and each later item is a key=value
 * setting whose number goes through one range-checked parser. Parsing stops at the first bad item
 * with false and, if the caller passed a string, a message.
 */
#include "BootFaultOptions.h"

#include <cstdlib>
#include <sstream>

namespace qzsim {
namespace {

bool Number(const std::string& text, unsigned long max, unsigned long* value)
{
    // Without this test an empty value, as in after=, would pass as 0, since strtoul stops at the
    // terminator at once.
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: 0x30F7 is hexadecimal, 010 is octal 8.
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (*end != 0 || v > max) return false;
    *value = v;
    return true;
}

}  // namespace

bool ParseBootFault(const std::string& text, BootFaultPlan& plan, std::string* error)
{
    // Settings left out get their defaults, whatever the caller's plan held before; after a
    // failure the plan may be partly filled.
    plan = BootFaultPlan{};
    std::stringstream in(text);
    std::string item;
    bool first = true;
    while (std::getline(in, item, ',')) {
        if (first) {
            first = false;
            if (item == "silence")
                plan.kind = BootFault::Silence;
            else if (item == "abort")
                plan.kind = BootFault::Abort;
            else if (item == "refuse")
                plan.kind = BootFault::RefuseStatus;
            else if (item == "toggle")
                plan.kind = BootFault::WrongToggle;
            else if (item == "unplug")
                plan.kind = BootFault::Unplug;
            else {
                if (error) *error = "unknown boot-loader fault: " + item;
                return false;
            }
            continue;
        }
        // Without an equals sign eq is npos, key becomes the whole item and ok starts false, so
        // the item is refused.
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        unsigned long v = 0;
        bool ok = eq != std::string::npos;
        if (ok && key == "index")
            ok = Number(item.substr(eq + 1), 0xFFFF, &v), plan.index = static_cast<uint16_t>(v);
        else if (ok && key == "after")
            ok = Number(item.substr(eq + 1), 1000000000, &v), plan.after = static_cast<unsigned>(v);
        else if (ok && key == "reason")
            ok = Number(item.substr(eq + 1), 0xFF, &v), plan.reason = static_cast<uint8_t>(v);
        else if (ok && key == "status")
            ok = Number(item.substr(eq + 1), 0xFFFFFFFF, &v), plan.status = static_cast<uint32_t>(v);
        else
            ok = false;
        if (!ok) {
            if (error) *error = "bad boot-loader fault setting: " + item;
            return false;
        }
    }
    // No item was read, which happens only for an empty text.
    if (first) {
        if (error) *error = "empty boot-loader fault";
        return false;
    }
    return true;
}

std::string BootFaultHelp()
{
    return "  silence  the boot loader stops answering\n"
           "  abort    it answers with an abort frame carrying reason=R\n"
           "  refuse   it answers an initiate download with status=S\n"
           "  toggle   its upload segment response carries the wrong toggle\n"
           "  unplug   the device leaves the bus\n"
           "  settings: index=OBJECT (frames of that object count, default all), after=N frames pass first\n";
}

}  // namespace qzsim
