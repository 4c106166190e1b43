// Expansion of a USB product-name pattern into its candidate names: groups in square
// brackets list alternative characters ("QZ[1,2]" -> "QZ1", "QZ2"); group 0 changes fastest.
#pragma once

namespace fwl {

constexpr int kNamePatternMaxLength = 255;
constexpr int kNamePatternMaxGroups = 10;
constexpr int kNamePatternMaxAlternatives = 10;

// reset nonzero parses the pattern; every call delivers the current candidate into name
// (256 bytes) and advances. end becomes 1 with the last candidate. Returns 1, or 0 when the
// pattern is refused (unclosed "[", too many groups or alternatives, a character of 0x80 or
// above, too long); a refused pattern delivers an empty name with end 1.
int NextUsbDeviceName(int reset, const char* pattern, char* name, int* end);

}  // namespace fwl
