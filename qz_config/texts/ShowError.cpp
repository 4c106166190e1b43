// The one error display.
#include "texts/ShowError.h"

#include <algorithm>

#include "texts/Prompts.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"

ErrorInfo GlobalErrorInfo;
// When not -1, this index into HeaderParamTextIds names the setting at fault and outranks the
// record's own mode and parameter. Nothing here sets it back, so the caller must return it to -1
// before an unrelated error is shown.
int32_t ErrorParamIndex = -1;
// Entry number added after the field name, -1 for none. It counts only when the name comes from
// the record's parameter, not from ErrorParamIndex.
int32_t ErrorEntryNumber = -1;

// Indexed by ErrorInfo::section, so the order must follow the SECTION_NONE and ERR_ values.
const std::array<std::u16string_view, 4> ErrorSections = {u"Dummy_Not_Defined", u"ERR_HOST", u"ERR_COMM", u"ERR_QZR"};

namespace {
// Marks a text number with the top bit; NamedParameter then puts text 263 in front of the name.
// The number must fit in 12 bits, because the reader masks with 0xFFF: 261 is stored as 0x8105 and
// comes back as 261.
constexpr int16_t Default(int16_t n) { return static_cast<int16_t>(0x8000 | n); }
// Together with the terminator this makes 256 units, the room a ShowError destination needs.
constexpr size_t kMessageLimit = 255;
}  // namespace

// Position is meaning here: ErrorParamIndex selects the entry, so inserting or removing one shifts
// the names of all later settings. Index 12, for example, gives text 263 followed by text 261.
const std::array<int16_t, 71> HeaderParamTextIds =
    {
        94,           89,          311,         90,          104,          105,         106, 107,
        108,          54,          96,          95,                                      // 0 - 11
        Default(261), Default(52), Default(53), Default(73), Default(246), Default(57),  // 12 - 17
        Default(58),  Default(59), Default(62), Default(63), Default(64),  Default(65),  // 18 - 23
        Default(66),  Default(67), Default(68), Default(69),                             // 24 - 27
        198,          198,         199,         199,         200,          200,         203, 233,
        233,          234,         234,         247,  // 28 - 39
        253,          254,         274,         275,         304,          295,         296, 306,
        310,          311,         312,         313,         353,          354,         355,  // 40 - 54
        417,          443,         453,         454,         455,          456,         459, 460,
        451,          462,         464,         465,         466,          467,         468, 463,  // 55 - 70
};

// Indexed by the parameter of an ERR_QZR record; parameter 9, for example, selects text 52.
const std::array<int16_t, 30> FunctionFieldTextIds = {
    262, 262, 262, 262, 262, 262, 262, 262, 262,            // 0 - 8
    52,  53,  73,  261, 55,  56,  57,  58,  59,  241, 242,  // 9 - 19
    62,  63,  64,  65,                                      // 20 - 23: output functions 1 to 4
    66,  67,  68,  69,                                      // 24 - 27: area limits 1a, 1b, 2a, 2b
    141, 178,                                               // 28 - 29
};

namespace {

std::u16string NotFound(const ErrorInfo& info)
{
    return FormatText(u"Text not found, Fehlercode: %d, FehlerTyp: %d", {info.code, int(info.section)});
}

// The name of the setting or field at fault for the codes with a named parameter;
// false when an index from outside lies beyond its table.
bool NamedParameter(const ErrorInfo& info, std::u16string& name, bool& appendEntry)
{
    appendEntry = false;
    if (ErrorParamIndex != -1) {
        if (ErrorParamIndex < 0 || ErrorParamIndex >= int32_t(HeaderParamTextIds.size())) return false;
        // Taken as unsigned so that a marked entry, negative as int16_t, can be tested and masked
        // by its bits.
        uint16_t e = static_cast<uint16_t>(HeaderParamTextIds[size_t(ErrorParamIndex)]);
        if (e & 0x8000) {
            name = DiskText(263, false);
            name += DiskText(int16_t(e & 0xFFF), true);
        } else {
            name = DiskText(int16_t(e), true);
        }
        return true;
    }
    // Mode 0 means the record carries no parameter, so the general text 131 stands in for a field
    // name.
    if (info.mode == 0) {
        name = DiskText(131, false);
        return true;
    }
    int16_t number;
    // The parameter has two meanings: for device errors it is an index into FunctionFieldTextIds,
    // for the others its low 16 bits are the text number itself.
    if (info.section == ERR_QZR) {
        if (info.parameter < 0 || info.parameter >= int32_t(FunctionFieldTextIds.size())) return false;
        number = FunctionFieldTextIds[size_t(info.parameter)];
    } else {
        number = static_cast<int16_t>(info.parameter & 0xFFFF);
    }
    name = DiskText(number, true);
    appendEntry = ErrorEntryNumber != -1;
    return true;
}

}  // namespace

std::u16string BuildErrorMessage(const ErrorInfo& info)
{
    std::u16string message;
    char16_t text[256];
    // Starts as failed, so a section outside the table, for which no read takes place, ends in the
    // not-found message without text being looked at.
    uint8_t failed = 1;
    if (info.section >= 0 && size_t(info.section) < ErrorSections.size())
        ReadTextRecord(ERR_TXT_WIDTH, ErrorSections[size_t(info.section)], static_cast<int16_t>(info.code & 0xFFFF),
                       text, &failed);
    // A number without a text of its own reads as the empty filler record that keeps the
    // later records in place: that is a missing text too, or the box would show nothing.
    if (failed || text[0] == u'\0') {
        message = NotFound(info);
    } else if ((info.section == ERR_QZR && (info.code == 30 || info.code == 32)) ||
               (info.section == ERR_HOST && info.code == 24)) {
        // These codes have a text with a place for a name instead of a number, so the parameter is
        // first turned into words.
        std::u16string name;
        bool appendEntry = false;
        if (!NamedParameter(info, name, appendEntry)) {
            message = NotFound(info);
        } else {
            message = FormatText(text, {name});
            if (appendEntry) message += FormatText(u" %s %03d ", {DiskText(320, false), ErrorEntryNumber});
        }
    } else if (info.mode == 1) {
        // The mode must match the number of places in the text, since it alone decides how many
        // values are passed.
        message = FormatText(text, {info.parameter});
    } else if (info.mode == 2) {
        message = FormatText(text, {info.parameter, info.parameter});
    } else {
        message = text;
    }
    // The cut comes last, after names and numbers have lengthened the text, so the limit holds for
    // every branch.
    if (message.size() > kMessageLimit) message.resize(kMessageLimit);
    return message;
}

void ShowError(ErrorInfo info, char16_t* destination)
{
    std::u16string message = BuildErrorMessage(info);
    // With a destination the message is only copied and no box appears; the record's kind then
    // plays no part.
    if (destination) {
        std::copy(message.begin(), message.end(), destination);
        destination[message.size()] = u'\0';
        return;
    }
    // A record without a code follows the same rule: kind 1 warns, anything else is an error.
    MsgKind kind = info.kind == KIND_WARNING ? MsgKind::Warning : MsgKind::Error;
    GetPrompts().MessageBox(kind, std::u16string(), message, MsgButtons::Ok);
}

void ShowErrorEx(int16_t code, int32_t kind, int16_t section, int16_t mode, int32_t parameter, int32_t extra)
{
    // Passing no destination means this form always shows a box.
    ShowError(ErrorInfo{code, kind, section, mode, parameter, extra}, nullptr);
}
