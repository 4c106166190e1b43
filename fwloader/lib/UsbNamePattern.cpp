/*
 * Turns a pattern into a template once, then steps through its candidates with counters kept in
 * file-level state. Parse copies literal characters and writes one byte, 0x80 plus the group
 * index, for a group; NextUsbDeviceName replaces those bytes with the current alternatives. The
 * first call therefore needs a nonzero reset, and two expansions cannot run interleaved.
 */
#include "UsbNamePattern.h"

#include <cstdint>
#include <cstring>

namespace fwl {
namespace {

struct Group {
    uint16_t current = 0;
    uint16_t count = 0;
    char alternatives[kNamePatternMaxAlternatives] = {};
};

unsigned char g_template[kNamePatternMaxLength + 1];
Group g_groups[kNamePatternMaxGroups];
bool g_valid = false;

bool Parse(const char* pattern)
{
    for (Group& g : g_groups) g = Group{};
    g_template[0] = 0;
    if (!pattern || std::strlen(pattern) > static_cast<size_t>(kNamePatternMaxLength)) return false;
    int g = 0;
    size_t k = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern); *p; ++p) {
        if (*p >= 0x80) return false;
        if (*p != '[') {
            g_template[k++] = *p;
            continue;
        }
        if (g >= kNamePatternMaxGroups) return false;
        // Cannot be mistaken for a literal, because characters from 0x80 up are refused. A group
        // takes at least two pattern characters, so the template never outgrows the pattern.
        g_template[k++] = static_cast<unsigned char>(0x80 + g);
        ++p;
        for (; *p && *p != ']'; ++p) {
            if (*p >= 0x80) return false;
            if (*p == ',') continue;
            if (g_groups[g].count >= kNamePatternMaxAlternatives) return false;
            g_groups[g].alternatives[g_groups[g].count++] = static_cast<char>(*p);
        }
        if (*p != ']') return false;
        ++g;
    }
    g_template[k] = 0;
    return true;
}

}  // namespace

int NextUsbDeviceName(int reset, const char* pattern, char* name, int* end)
{
    if (reset) g_valid = Parse(pattern);
    if (!g_valid) {
        name[0] = 0;
        *end = 1;
        return 0;
    }
    size_t k = 0;
    for (const unsigned char* t = g_template; *t; ++t) {
        if (*t < 0x80) {
            name[k++] = static_cast<char>(*t);
            continue;
        }
        const Group& group = g_groups[*t - 0x80];
        if (group.count == 0) break;  // an empty group ends the name here
        name[k++] = group.alternatives[group.current];
    }
    name[k] = 0;
    *end = 0;
    // Counts like an odometer: "A[1,2]B[x,y]" gives A1Bx, A2Bx, A1By, A2By. The last carry leaves
    // these counters at 0, so a further call without reset starts over.
    for (int g = 0;;) {
        Group& group = g_groups[g];
        if (group.current + 1 < group.count) {
            ++group.current;
            return 1;
        }
        group.current = 0;
        ++g;
        if (g == kNamePatternMaxGroups || g_groups[g].count == 0) {
            *end = 1;
            return 1;
        }
    }
}

}  // namespace fwl
