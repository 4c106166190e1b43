/*
 * Converts stored codes to list positions and back, with no range error for the caller.
 * FamilyFlag40 is read on each call, so a list has to be filled and read back under the same flag
 * value.
 */
#include "config/ModeCodes.h"

#include "config/ConfigImage.h"
#include "config/FamilyState.h"

int ModeIndexToCode(int index)
{
    // Position 9 gives code 129, and code 129 gives 1 + 8 = 9 again.
    if (index >= 8) return FamilyFlag40 ? 1 : index + 120;
    if (!FamilyFlag40) return index;
    switch (index) {
    case 0: return 0;
    case 2: return 6;
    default: return 1;
    }
}

int ModeCodeToIndex(int code)
{
    if (code & 0x80) return FamilyFlag40 ? 0 : (code & 0x7F) + 8;
    if (!FamilyFlag40) return code;
    switch (code) {
    case 0: return 0;
    case 6: return 2;
    default: return 1;
    }
}

int InputCodeToIndex(int input, int code)
{
    if (code == 4) return 1;
    if (code == 5) return 2;
    // Code 7 becomes position 4.
    if (input == 3 && code >= 6 && code <= 8) return code - 3;
    return 0;
}

int InputIndexToCode(int input, int index)
{
    if (index == 1) return 4;
    if (index == 2) return 5;
    if (input == 3) return index >= 3 && index <= 5 ? index + 3 : 3;
    return 1;
}

int IsFirstFunctionCluster()
{
    const FunctionRecord& r = CurrentImage.Functions[0];
    return r.Used != 0 && (r.Flags & FLAG_CLUSTER_MEMBER) ? 1 : 0;
}
