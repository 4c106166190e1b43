/*
 * Turns the function records of CurrentImage into rows of display text. RebuildFunctionRows walks
 * the records, has BuildFunctionRow format each one in use into LastBuiltRow, and moves that row
 * into FunctionRows while FunctionRowIndex notes its position. RefreshFunctionRow uses that index
 * to replace a single row. The texts depend on FamilyFlag10 and ScanningModeItemIndex as well as
 * on the record, so both must be up to date before rows are built, and rows built earlier do not
 * follow a later change.
 */
#include "config/FunctionRows.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"

std::vector<std::unique_ptr<FunctionRow>> FunctionRows;
// Holds zeros, not -1, until the first rebuild; RefreshFunctionRow therefore also compares the
// index with the number of rows.
int32_t FunctionRowIndex[512] = {};
std::unique_ptr<FunctionRow> LastBuiltRow;

const char16_t* const ClusterRoleNames[4] = {u"RL", u"R", u"L", u"LR"};

const int16_t FunctionGridHeaderIds[FUNCTION_ROW_CELLS] = {155, 51,  52,  53,  156, 172, 157, 158, 159, 160,
                                                           60,  136, 161, 162, 163, 164, 66,  67,  68,  69};
const int16_t OutputFunctionTextIds[15] = {131, 132, 133, 134, 135, 136, 137, 138, 123, 258, 259, 289, 290, 315, 316};
// Differs from the row texts above only at code 5, which has text 242 here and 136 there.
const int16_t OutputFunctionItemIds[15] = {131, 132, 133, 134, 135, 242, 137, 138, 123, 258, 259, 289, 290, 315, 316};

// The width counts the whole text, point and decimals included: 5.0 with width 3 and 2 decimals
// gives "5.00" without padding, while 1.5 with width 5 and 1 decimal gets two leading spaces.
std::u16string FormatFixed(double value, int width, int decimals)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::u16string s(buf, res.ptr);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), u' ');
    return s;
}

// The format must take exactly one int, and its output is cut at 31 characters.
std::u16string FormatInt(const char* format, int32_t value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, static_cast<int>(value));
    return std::u16string(buf, buf + std::strlen(buf));
}

namespace {

// Joins two parts: the text for BackMode, then a suffix chosen by Mode. BackAngle changes its unit
// with the mode: hundredths for a return angle, a plain number in mode 128, tenths of a second in
// mode 7 and hundredths of a second in mode 129. A BackAngle of 150 thus adds "/ 15.0 s" in mode 7
// but "/1.50 s " in mode 129.
std::u16string ReturnText(const FunctionRecord& r)
{
    std::u16string cell;
    switch (r.BackMode) {
    case 4: cell = FormatFixed(HundredthsToDouble(r.BackAngle), 3, 2); break;
    case 0: cell = DiskText(123, false); break;
    case 1: cell = DiskText(124, false); break;
    case 2: cell = DiskText(126, false); break;
    case 3: cell = DiskText(127, false); break;
    default: cell = DiskText(144, false); break;
    }
    // The small model shows no return angle.
    if (FamilyFlag10 && r.BackMode == 4) cell.clear();
    // Comes after the clearing above, so the small model still shows the star when the angle is
    // dropped.
    if (r.BackModeKO == 1) cell += u"*";
    switch (r.Mode) {
    case 128: cell += u"/" + FormatInt("%5d", r.BackAngle) + u" "; break;
    case 7: cell += u"/" + FormatFixed(TenthsToDouble(r.BackAngle), 5, 1) + u" s"; break;
    case 129: cell += u"/" + FormatFixed(HundredthsToDouble(r.BackAngle), 3, 2) + u" s "; break;
    // These modes blank the whole cell, including a star added above.
    case 2:
    case 3:
    case 5:
    case 6: cell.clear(); break;
    default: break;
    }
    return cell;
}

std::u16string IntensityText(int32_t intensity)
{
    if (FamilyFlag10) {
        switch (intensity) {
        case 0: return DiskText(235, false);
        case 1: return DiskText(236, false);
        case 2: return DiskText(237, false);
        case 3: return DiskText(238, false);
        default: return u"SW-Error";
        }
    }
    if (intensity == 0) return DiskText(239, false);
    if (intensity == 7) return DiskText(240, false);
    // Positions are stored from 0 but shown from 1, so a stored 3 appears as " 4"; the two ends of
    // the scale, 0 and 7, have their own texts above.
    return FormatInt("%2d", intensity + 1);
}

std::u16string ToolNameText(const FunctionRecord& r)
{
    // The length is bounded because a name that fills all 16 bytes has no terminating NUL.
    const size_t len = strnlen(r.ToolName, TOOL_NAME_SIZE);
    return AnsiToWide(std::string_view(r.ToolName, len));
}

FunctionRow MakeFunctionRow(uint16_t n)
{
    const FunctionRecord& r = CurrentImage.Functions[n % FUNCTION_RECORD_COUNT];
    const bool cluster = (r.Flags & FLAG_CLUSTER_MEMBER) != 0;
    // Positions 0 and 3 of a cluster show dashes instead of measured values: of functions 4 to 7
    // in a cluster, 4 and 7 get dashes while 5 and 6 show their numbers.
    const bool dash = cluster && (n % 4 == 0 || n % 4 == 3);
    const std::u16string dashes = u"---";
    FunctionRow row;

    row[0] = FormatInt("%03d", n);
    if (cluster) row[0] += u" " + std::u16string(ClusterRoleNames[n % 4]);
    row[1] = FamilyFlag10 ? std::u16string() : ToolNameText(r);
    row[2] = ModeText(r.Mode);
    row[3] = ReturnText(r);
    if (!FamilyFlag10) row[4] = r.NextFunction == -1 ? u"    " : FormatInt("%4d", r.NextFunction);
    row[5] = r.NextFunctionKO == -1 ? u"    " : FormatInt("%4d", r.NextFunctionKO);
    if (FamilyFlag10)
        row[6].clear();
    else if (dash)
        row[6] = dashes;
    else if (r.Mode == 128)
        row[6] = FormatInt("%5d", r.ObjectAngle);
    else
        row[6] = FormatFixed(HundredthsToDouble(r.ObjectAngle), 3, 2);
    if (dash) {
        for (int c = 7; c <= 11; ++c) row[c] = dashes;
    } else {
        row[7] = FormatFixed(HundredthsToDouble(r.TeachAngle), 3, 2);
        row[8] = FormatFixed(HundredthsToDouble(r.Tolerance), 2, 2);
        // Marks tolerances above 0.50 while the fast scanning mode is selected, so a change of
        // that selection needs the rows formatted again.
        if (ScanningModeItemIndex == 2 && r.Tolerance > 50) row[8] += u" !!";
        row[9] = IntensityText(r.Intensity);
        row[10] = FormatInt("%5d", r.Counter);
        row[11] = FormatInt("%5d", r.AlarmCounter);
    }
    for (int k = 1; k <= 4; ++k) {
        // The small model leaves the cell of output 4 (cell 15) empty.
        if (k == 4 && FamilyFlag10) break;
        row[11 + k] = GetOutputFunctionText(OutFunktion(r, k));
    }
    const int32_t areas[4] = {r.Area1a, r.Area1b, r.Area2a, r.Area2b};
    for (int a = 0; a < 4; ++a) {
        if (cluster)
            row[16 + a] = u"   ";
        else if (!FamilyFlag10)
            FormatAreaLimit(static_cast<uint8_t>(r.Flags), areas[a], row[16 + a]);
    }
    return row;
}

}  // namespace

std::u16string ModeText(int32_t mode)
{
    switch (mode) {
    case 0: return DiskText(122, false);
    case 1: return DiskText(120, false);
    case 2: return DiskText(243, false);
    case 3: return DiskText(174, false);
    case 4: return DiskText(228, false);
    case 5: return DiskText(230, false);
    case 6: return DiskText(260, false);
    case 7: return DiskText(276, false);
    case 128: return DiskText(292, false);
    case 129: return DiskText(291, false);
    case 130: return DiskText(175, false);
    case 131: return DiskText(176, false);
    default: return DiskText(144, false);
    }
}

const char16_t* GetOutputFunctionText(int32_t code)
{
    // Negative and unknown codes fall back to text 144 instead of reading outside the table. The
    // result lies in a shared buffer, so copy it before fetching another text, as the row cells
    // do.
    return GetDiskText(code >= 0 && code < 15 ? OutputFunctionTextIds[code] : 144, true);
}

std::u16string& FormatAreaLimit(uint8_t flags, int32_t value, std::u16string& buffer)
{
    // A special code has bits 14 and 15 both set and its number in the low four bits: 0xC002 gives
    // text 142. An ordinary 36000 is 0x8CA0, with only bit 15 set, and prints as 360.00.
    if ((value & 0xC000) == 0xC000) {
        int16_t id = 144;
        switch (value & 0xF) {
        case 1: id = 141; break;
        case 2: id = 142; break;
        case 3: id = 143; break;
        default: break;
        }
        buffer = GetDiskText(id, true);
    } else {
        buffer = FormatFixed(HundredthsToDouble(value), 3, 2);
    }
    buffer += (flags & 0x01) ? u" rel" : u" abs";
    return buffer;
}

void BuildFunctionRow(uint16_t functionNumber)
{
    LastBuiltRow = std::make_unique<FunctionRow>(MakeFunctionRow(functionNumber));
}

void RebuildFunctionRows()
{
    // All old rows are destroyed here, so pointers to them must not be kept across a rebuild.
    FunctionRows.clear();
    for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n) {
        if (CurrentImage.Functions[n].Used != 0) {
            BuildFunctionRow(static_cast<uint16_t>(n));
            // The size before the push is the new row's position: with functions 0, 2 and 5 in
            // use, function 5 gets row 2.
            FunctionRowIndex[n] = static_cast<int32_t>(FunctionRows.size());
            FunctionRows.push_back(std::move(LastBuiltRow));
        } else {
            FunctionRowIndex[n] = -1;
        }
    }
}

// Never adds or removes a row, so a change of Used needs RebuildFunctionRows instead.
void RefreshFunctionRow(uint16_t functionNumber)
{
    if (functionNumber >= FUNCTION_RECORD_COUNT) return;
    const int32_t r = FunctionRowIndex[functionNumber];
    if (r < 0 || static_cast<size_t>(r) >= FunctionRows.size()) return;
    BuildFunctionRow(functionNumber);
    FunctionRows[r] = std::move(LastBuiltRow);
}

// Reads the number back from the text of cell 0, which ties it to the "%03d" format used there. It
// takes at most three digits and stops at the first other character, so "005 R" gives 5.
int GetRowFunctionNumber(int rowIndex)
{
    if (rowIndex < 0 || static_cast<size_t>(rowIndex) >= FunctionRows.size()) return -1;
    const std::u16string& cell = (*FunctionRows[rowIndex])[0];
    int value = 0;
    for (size_t i = 0; i < cell.size() && i < 3; ++i) {
        if (cell[i] < u'0' || cell[i] > u'9') break;
        value = value * 10 + (cell[i] - u'0');
    }
    return value;
}
