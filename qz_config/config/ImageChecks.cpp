/*
 * Checks configuration images field by field before they are accepted or sent on. The image tests
 * look at the header first and then at the records in use, skipping unused ones, and stop at the
 * first failure, so a result describes one problem and not all of them. FindUnsupportedHeaderParam
 * differs in reading CurrentImage directly, so the image in question has to be there before the
 * call.
 */
#include "config/ImageChecks.h"

#include <algorithm>

#include "texts/ShowError.h"

int IsZeroFilled(const uint8_t* bytes, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return 0;
    return 1;
}

int IsZeroFilledClamped(const uint8_t* bytes, uint16_t count, size_t available)
{
    // The minimum is taken in size_t before narrowing; it cannot exceed count, so the cast loses
    // nothing.
    return IsZeroFilled(bytes, static_cast<uint16_t>(std::min<size_t>(count, available)));
}

int AreLinksEmpty(const ConfigImage& image)
{
    for (const FunctionRecord& r : image.Functions) {
        if (r.Used == 0) continue;
        for (int32_t link : r.Links)
            if (link != 0 && link != -1) return 0;
    }
    return 1;
}

namespace {

// The upper limits are signed comparisons that look only for values that are too large. The mask
// tests refuse any bit outside the mask, and so negative values too: a Variant of 0x0F passes,
// 0x10 and -1 fail.
bool HeaderInRange(const ConfigHeader& h)
{
    if (h.DefaultAreaRel & ~0x1) return false;
    if (h.DefaultMode >= 8) return false;
    if (h.DefaultBackMode >= 5) return false;
    for (int k = 1; k <= 4; ++k)
        if (DefaultOutFunktion(h, k) >= 15) return false;
    if (h.Variant & ~0xF) return false;
    if (h.SetupFlag > 1) return false;
    if (h.DeviceNetOptions & ~0x7FFF) return false;
    return true;
}

bool FieldsInRange(const FunctionRecord& r)
{
    if (r.BackMode >= 5) return false;
    // Bit 0x10 is not part of the mask 0x2F, so a record with that bit set fails although bit 0x20
    // is allowed.
    if (r.Flags & ~FLAG_VALID_MASK) return false;
    for (int k = 1; k <= 4; ++k)
        if (OutFunktion(r, k) >= 15) return false;
    if (r.BackModeKO >= 5) return false;
    return true;
}

// An intensity is a position in the intensity lists: 0 to 7, -1 from a list without a
// selection, or up to 254 where an upload translated a device code beyond the scale.
bool IntensityStorable(int32_t intensity) { return intensity >= -1 && intensity <= 254; }

// A follow-on function is a function number or -1 for none; an upload takes any that the
// device's signed 16-bit field holds, and a download sends no more than that.
bool FollowOnStorable(int32_t number) { return number >= INT16_MIN && number <= INT16_MAX; }

}  // namespace

int CheckStoredIndexes(const ConfigImage& image)
{
    // Tested even when no function is in use, since new records take their values from the
    // header's defaults.
    if (!IntensityStorable(image.Header.DefaultIntensity)) return 0;
    for (const FunctionRecord& r : image.Functions) {
        if (r.Used == 0) continue;
        if (!IntensityStorable(r.Intensity) || !FollowOnStorable(r.NextFunction) || !FollowOnStorable(r.NextFunctionKO))
            return 0;
    }
    return 1;
}

int CheckImageRanges(const ConfigImage& image, int* special)
{
    *special = 0;
    if (!HeaderInRange(image.Header)) return 0;
    for (const FunctionRecord& r : image.Functions) {
        if (r.Used == 0) continue;
        // Runs before the mode test, so a record with another bad field fails without being
        // reported as special.
        if (!FieldsInRange(r)) return 0;
        if (r.Mode >= 8) {
            // Mode 128 (0x80) fails with *special set to 1, while mode 9 fails with *special left
            // at 0.
            if (r.Mode & 0x80) *special = 1;
            return 0;
        }
    }
    return 1;
}

int CheckImageForOldDevice(const ConfigImage& image, int skipFunctions, ErrorInfo* error)
{
    // A clean record is prepared first, so code stays 0 on success. The mode field tells which
    // part was being tested: 0 for the header, 1 for the functions.
    error->code = 0;
    error->kind = KIND_ERROR;
    error->section = ERR_QZR;
    error->mode = 0;

    const ConfigHeader& h = image.Header;
    const struct {
        int32_t value;
        int32_t limit;
        int32_t index;
    } header[] = {
        {h.DefaultMode, 5, 13},         {h.DefaultOut1Funktion, 8, 20}, {h.DefaultOut2Funktion, 8, 21},
        {h.DefaultOut3Funktion, 8, 22}, {h.DefaultOut4Funktion, 8, 23},
    };
    for (const auto& t : header) {
        if (t.value >= t.limit) {
            error->code = 30;
            // A header failure is reported through ErrorParamIndex; a function failure puts the
            // field into error->parameter and the record number into ErrorEntryNumber.
            ErrorParamIndex = t.index;
            return 0;
        }
    }
    if (skipFunctions) return 1;

    error->mode = 1;
    for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n) {
        const FunctionRecord& r = image.Functions[n];
        if (r.Used == 0) continue;
        const struct {
            int32_t value;
            int32_t field;
        } fields[] = {
            {r.Mode, 9}, {r.Out1Funktion, 20}, {r.Out2Funktion, 21}, {r.Out3Funktion, 22}, {r.Out4Funktion, 23}};
        for (const auto& f : fields) {
            if (f.value >= 8) {
                error->code = 30;
                error->parameter = f.field;
                ErrorEntryNumber = n;
                return 0;
            }
        }
    }
    return 1;
}

int CheckFunctionCompatibility(const void* /*packedRecord*/, uint16_t* detail)
{
    *detail = 0;
    return 1;
}

int FindUnsupportedHeaderParam(int32_t* index, uint8_t deviceHeaderCount)
{
    struct Row {
        int32_t index;
        uint16_t offset;
        int32_t inUseAbove;  // in use when the setting is greater than this (or, for the
        bool nonZero;        // first four, when it is not 0)
        uint8_t countBelow;
    };
    // The last column is the count a device needs to hold the setting, which equals offset / 4:
    // offset 148 is the 37th setting. The rows ascend by offset, so the first hit is the lowest
    // setting affected. A new row must keep both rules.
    static constexpr Row rows[] = {
        {40, 148, 0, true, 37},  {41, 152, 0, true, 38},  {42, 156, 0, true, 39},  {43, 160, 0, true, 40},
        {44, 164, 1, false, 41}, {47, 176, 0, false, 44}, {48, 180, 0, false, 45}, {49, 184, 0, false, 46},
        {50, 188, 0, false, 47}, {51, 192, 0, false, 48}, {52, 196, 0, false, 49}, {53, 200, 0, false, 50},
        {54, 204, 0, false, 51}, {55, 208, 0, false, 52}, {56, 212, 0, false, 53}, {57, 216, 0, false, 54},
        {58, 220, 0, false, 55}, {59, 224, 0, false, 56}, {60, 228, 0, false, 57}, {61, 232, 0, false, 58},
        {62, 236, 0, false, 59}, {63, 240, 0, false, 60}, {64, 244, 0, false, 61}, {70, 268, 0, false, 67},
    };
    *index = -1;
    for (const Row& row : rows) {
        const int32_t v = GetHeaderSetting(CurrentImage.Header, row.offset);
        const bool inUse = row.nonZero ? v != 0 : v > row.inUseAbove;
        // With 40 settings on the device, an OutputsTime (offset 164) of 2 is in use and needs 41,
        // so index 44 is returned if no earlier row matched; a value of 1 does not count as in use
        // and passes.
        if (inUse && deviceHeaderCount < row.countBelow) {
            *index = row.index;
            return 0;
        }
    }
    return 1;
}
