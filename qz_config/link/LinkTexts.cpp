// The link's texts from the language files.
#include "link/DeviceIdentity.h"
#include "link/VersionCheck.h"
#include "texts/Texts.h"

// Any number without a case of its own ends up as text 21.
std::u16string GetCompatibilityText(int deviceSide)
{
    switch (CompatibilityTextNumber(deviceSide)) {
    case 58: return GetStatText(58);
    case 15: return GetStatText(15);
    case 16: return GetStatText(16);
    case 17: return GetStatText(17);
    case 59: return GetStatText(59);
    case 19: return GetStatText(19);
    case 20: return GetStatText(20);
    default: return GetStatText(21);
    }
}

// Bit 0x20 is tested first and wins: flags 0x30 give text 101, 0x10 alone gives 424, neither gives
// the dashes.
std::u16string GetIoModuleText(uint8_t flags)
{
    if (flags & 0x20) return GetDiskText(101, false);
    if (flags & 0x10) return GetDiskText(424, false);
    return u"--------";
}
