/*
 * Converts by fixed cases, without state. In the scale of eight the two functions are inverse for
 * 0..7: index 3 is code 4.
 */
#include "transfer/IntensityCodes.h"

uint8_t IntensityCodeFor(int32_t index, bool smallModel)
{
    if (smallModel) {
        switch (index) {
        case 1: return 3;
        case 2: return 5;
        case 3: return 1;
        default: return 0;
        }
    }
    // Eight steps: the minimum is code 0, the maximum code 1, the steps between follow from 2.
    if (index == 7) return 1;
    if (index >= 1 && index <= 6) return static_cast<uint8_t>(index + 1);
    return 0;
}

int32_t IntensityIndexFor(uint8_t code, bool smallModel)
{
    if (smallModel) {
        switch (code) {
        case 1: return 3;
        // Codes 2 and 3 share index 1, which goes back as 3, so code 2 changes on a round trip.
        case 2:
        case 3: return 1;
        case 4:
        case 5: return 2;
        default: return 0;
        }
    }
    if (code == 0) return 0;
    if (code == 1) return 7;
    return code - 1;
}
