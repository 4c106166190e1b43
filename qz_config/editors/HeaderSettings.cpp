/*
 * Moves header values between a ConfigHeader and the controls of the settings dialogs, driven by a
 * table with one row per setting. A row names the header field, a function that finds its control,
 * and the conversion; ShowHeaderSetting and TakeHeaderSetting look the control up and switch on
 * that conversion. Settings that need more than one control or their own preparation bring their
 * own pair of functions in the row. Comparing, copying and printing use the same rows, so a new
 * setting mostly needs a new row. Numeric edits get special care: a shown value outside the edit's
 * range suspends the range until the user types.
 */
#include "editors/HeaderSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/ModeCodes.h"
#include "editors/FieldbusWords.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "scanner/ScannerState.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"
#include "texts/ui/EditHundredths.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"

namespace {

// Turns a member pointer into a plain function with the signature of THeaderSetting::Control, so
// that the table can hold it. The dialog is dereferenced unchecked and must exist.
template <auto Member>
QWidget* OnDialog(TDlg_Program* d, TDlg_AdvancedOptions*)
{
    return d->*Member;
}

// Same idea for the advanced options, but these may be absent: the null returned then makes
// showing and taking skip the row.
template <auto Member>
QWidget* OnAdvanced(TDlg_Program*, TDlg_AdvancedOptions* a)
{
    return a ? static_cast<QWidget*>(a->*Member) : nullptr;
}

int32_t WholeValue(double value)
{
    // Cuts towards zero, so 3.7 becomes 3 and -3.7 becomes -3.
    const double v = std::trunc(value);
    // The limits are tested before the cast because converting a double outside the int32 range is
    // undefined. The negated comparison also catches NaN, which compares false with everything and
    // so ends as INT32_MIN.
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return int32_t(v);
}

// A list takes a position it has, or none.
void SetListIndex(QComboBox* box, int32_t index)
{
    // A position outside the list clears the selection, so a stored value the list lacks is not
    // shown as some other entry.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// Radio groups get the index as it is, lists go through the range check of SetListIndex. Any other
// kind of control is left alone.
void SetChoice(QWidget* control, int32_t index)
{
    if (auto* group = qobject_cast<TRadioGroup*>(control))
        group->setItemIndex(index);
    else if (auto* box = qobject_cast<QComboBox*>(control))
        SetListIndex(box, index);
}

// The counterpart of SetChoice; -1 means no selection, or a control that is neither a group nor a
// list.
int32_t Choice(QWidget* control)
{
    if (auto* group = qobject_cast<TRadioGroup*>(control)) return group->itemIndex();
    if (auto* box = qobject_cast<QComboBox*>(control)) return box->currentIndex();
    return -1;
}

// These wrappers fit the conversions to the ToIndex and ToCode pointers of a row. The input
// functions need an input number, which the pointer type has no room for, so inputs 1 and 3 each
// get their own pair.
int Input1ToIndex(int32_t code) { return InputCodeToIndex(1, code); }
int Input3ToIndex(int32_t code) { return InputCodeToIndex(3, code); }
int32_t Input1ToCode(int index) { return InputIndexToCode(1, index); }
int32_t Input3ToCode(int index) { return InputIndexToCode(3, index); }
int PrepositionToIndex(int32_t code) { return PrepositionCodeToIndex(code); }
int32_t PrepositionToCode(int index) { return PrepositionIndexToCode(index); }
int ModeToIndex(int32_t code) { return ModeCodeToIndex(code); }
int32_t ModeToCode(int index) { return ModeIndexToCode(index); }

// The scanner code as a list position: 0..ScannerTypeCount itself, 128 and above the user sets
// after the standard types; any other code no selection.
int32_t HeaderScannerToListIndex(int32_t code)
{
    // With 10 standard types, codes 0 to 10 are their own positions, code 130 goes to 10 + 2 = 12,
    // and codes 11 to 127 give -1.
    if (code >= 0 && code <= int32_t(ScannerTypeCount)) return code;
    // Far beyond the list the position is none (no sum that overflows).
    if (code >= 128 && code - 128 <= INT32_MAX - int32_t(ScannerTypeCount))
        return int32_t(ScannerTypeCount) + (code - 128);
    return -1;
}

// The scanner list is filled from the names known now; its labels on the basic panel and on the
// setup page follow the choice.
void ShowScanner(TDlg_Program* d, const ConfigHeader& h)
{
    // The names must be in the list before the selection is set, because SetListIndex checks the
    // position against the item count.
    d->CB_GS_Scanner->clear();
    for (const std::u16string& name : ScannerNames) d->CB_GS_Scanner->addItem(ToQString(name));
    SetListIndex(d->CB_GS_Scanner, HeaderScannerToListIndex(h.Scanner));
    // Decided by the header's code, whereas ShowScannerLabel decides by the list position. Code 0
    // is the auto-detection entry and has its own text.
    if (h.Scanner > 0)
        d->L_TS_Scanner->setText(d->CB_GS_Scanner->currentText());
    else if (h.Scanner == 0)
        d->L_TS_Scanner->setText(ToQString(AnsiToWide(AutoDetectText)));
    else
        d->L_TS_Scanner->setText(ToQString(GetDiskText(144, false)));
    // Reads the position just set above, so it has to follow SetListIndex. The unit text 432 is
    // used for a linear scanner or when SetupFlag is 1, otherwise 431.
    const bool linear = ScannerIsLinear(d->CB_GS_Scanner->currentIndex());
    d->L_ScanUnit->setText(ToQString(h.SetupFlag == 1 || linear ? GetDiskText(432, false) : GetDiskText(431, false)));
}

// The code's low 16 bits zero-extended. Without any scanner list (none was built) the code is
// kept rather than lost.
void TakeScanner(TDlg_Program* d, ConfigHeader& h)
{
    // No scanner selected (a stored code the list lacks): the header keeps its code.
    if (d->CB_GS_Scanner->currentIndex() >= 0)
        h.Scanner = int32_t(ScannerIndexToCode(d->CB_GS_Scanner->currentIndex()));
}

// The Profibus options word: six choices in one word; bits no choice covers are kept.
void ShowProfibusOptions(TDlg_Program* d, const ConfigHeader& h)
{
    const TProfibusOptions pb = DecomposeProfibusWord(h.ProfibusOptions);
    d->RBG_GS_PB_Format->setItemIndex(pb.Format);
    d->RBG_GS_PB_EnableNegVals->setItemIndex(pb.NegativeValues);
    d->RBG_GS_PB_ValRange->setItemIndex(pb.ValueRange);
    SetListIndex(d->CB_PB_BankShifting, pb.BankShifting);
    SetListIndex(d->CB_PB_Protocol, pb.Protocol);
    // The protocol decides which user data the list offers.
    d->CB_PB_ProtocolChange();
    // If the list does not offer the stored user data it ends without a selection, and
    // TakeProfibusOptions then keeps the stored bits.
    SetListIndex(d->CB_PB_UserData, pb.UserData);
}

void TakeProfibusOptions(TDlg_Program* d, ConfigHeader& h)
{
    TProfibusOptions pb;
    pb.Format = d->RBG_GS_PB_Format->itemIndex();
    pb.NegativeValues = d->RBG_GS_PB_EnableNegVals->itemIndex();
    pb.ValueRange = d->RBG_GS_PB_ValRange->itemIndex();
    pb.BankShifting = d->CB_PB_BankShifting->currentIndex();
    pb.Protocol = d->CB_PB_Protocol->currentIndex();
    pb.UserData = d->CB_PB_UserData->currentIndex();
    // The old word goes in as the previous value, so each control without a selection (-1) leaves
    // its own field as it was.
    h.ProfibusOptions = ComposeProfibusWord(pb, h.ProfibusOptions);
}

// The DeviceNet options word and the baud rate word: three choices over two words.
void ShowDeviceNetOptions(TDlg_Program* d, const ConfigHeader& h)
{
    // The options word says whether a fixed baud rate applies and the second word which one, so
    // both are needed to find the list entry.
    const TDeviceNetOptions dn = DecomposeDeviceNetWords(h.DeviceNetOptions, h.DnBaudrate);
    d->RBG_GS_DN_Format->setItemIndex(dn.Format);
    SetListIndex(d->CB_GS_DN_Baudrate, dn.BaudIndex);
    d->RBG_GS_DN_Protocol->setItemIndex(dn.Protocol);
}

void TakeDeviceNetOptions(TDlg_Program* d, ConfigHeader& h)
{
    TDeviceNetOptions dn;
    dn.Format = d->RBG_GS_DN_Format->itemIndex();
    dn.Protocol = d->RBG_GS_DN_Protocol->itemIndex();
    dn.BaudIndex = d->CB_GS_DN_Baudrate->currentIndex();
    // Writes both words together. A missing selection counts as 0 here; no stored bits are carried
    // over as they are for Profibus.
    ComposeDeviceNetWords(dn, &h.DeviceNetOptions, &h.DnBaudrate);
}

// The tolerance offset's own range is set before its value: the field's design range is
// narrower, and the advanced options' close check would cut a stored value down to it.
void ShowToleranceOffset(TDlg_Program*, const ConfigHeader& h)
{
    // Show and Take receive only the program dialog, so this pair reaches the advanced options
    // through the global pointer, which must be set. The row's Control function has already
    // skipped it when the caller passed no advanced options.
    TDlg_AdvancedOptions* adv = Dlg_AdvancedOptions;
    // The limits correspond to -32767 and 32767 hundredths.
    adv->EB_GS_ToleranceOffset->SetRangeMinValue(-327.67);
    adv->EB_GS_ToleranceOffset->SetRangeMaxValue(327.67);
    adv->EB_GS_ToleranceOffset->SetValue(HundredthsToDouble(h.ToleranceOffset));
}

void TakeToleranceOffset(TDlg_Program*, ConfigHeader& h)
{
    h.ToleranceOffset = DoubleToHundredths(Dlg_AdvancedOptions->EB_GS_ToleranceOffset->GetValue());
}

using H = ConfigHeader;
using D = TDlg_Program;
using A = TDlg_AdvancedOptions;
using C = THeaderConversion;
using G = THeaderGroup;

// The switch statements below trust these rows without checking them. Hundredths, AreaHundredths
// and Whole need a TExtendEdit, because the control is cast statically; Code needs both ToIndex
// and ToCode, and Custom both Show and Take, because they are called without a null test. For a
// Custom row the control named here still decides whether the row is skipped and which text a
// print-out reads. A row without a group counts as Always.
const THeaderSetting kSettings[] = {
    // General settings.
    {"ReturnTrvMon", &H::ReturnTrvMon, OnDialog<&D::RBG_GS_ReturnTrvMon>, C::Index},
    {"RotDir", &H::RotDir, OnDialog<&D::RBG_GS_RotDir>, C::Index},
    {"PowerOnMove", &H::PowerOnMove, OnDialog<&D::RBG_GS_PowerOnMove>, C::Bit},
    {"Position1", &H::Position1, OnAdvanced<&A::EB_GS_Position1>, C::Hundredths, G::Advanced},
    {"Position2", &H::Position2, OnAdvanced<&A::EB_GS_Position2>, C::Hundredths, G::Advanced},
    {"LimitPosition", &H::LimitPosition, OnAdvanced<&A::EB_GS_LimitPosition>, C::Hundredths, G::Advanced},
    {"CrashFreeArea", &H::CrashFreeArea, OnAdvanced<&A::EB_GS_CrashFreeArea>, C::Hundredths, G::Advanced},
    {"HomePosOffset", &H::HomePosOffset, OnAdvanced<&A::EB_GS_HomePosOffset>, C::Hundredths, G::Advanced},
    {"ToolChangeTime", &H::ToolChangeTime, OnAdvanced<&A::EB_GS_ToolChangeTime>, C::Whole, G::Advanced},
    {"Scanner", &H::Scanner, OnDialog<&D::CB_GS_Scanner>, C::Custom, G::Always, nullptr, nullptr, ShowScanner,
     TakeScanner},
    // Outputs.
    {"Out1Polarity", &H::Out1Polarity, OnDialog<&D::RBG_GS_Out1>, C::Index},
    {"Out2Polarity", &H::Out2Polarity, OnDialog<&D::RBG_GS_Out2>, C::Index},
    {"Out3Polarity", &H::Out3Polarity, OnDialog<&D::RBG_GS_Out3>, C::Index},
    {"Out4Polarity", &H::Out4Polarity, OnDialog<&D::RBG_GS_Out4>, C::Index},
    {"OutPulseTime", &H::OutPulseTime, OnDialog<&D::RBG_GS_OutPulseTime>, C::IndexOrFirst},
    {"OutputsTime", &H::OutputsTime, OnDialog<&D::EB_GS_OutputsTime>, C::Whole},
    {"SignalMode", &H::SignalMode, OnDialog<&D::RBG_GS_SignalMode>, C::Index},
    {"TeachCntClear", &H::TeachCntClear, OnAdvanced<&A::RBG_GS_TeachCntClear>, C::Index, G::Advanced},
    // Fieldbus.
    {"ProfibusAddr", &H::ProfibusAddr, OnDialog<&D::EB_GS_ProfibusAddr>, C::Whole},
    {"ProfibusOptions", &H::ProfibusOptions, OnDialog<&D::CB_PB_Protocol>, C::Custom, G::Always, nullptr, nullptr,
     ShowProfibusOptions, TakeProfibusOptions},
    {"MacId", &H::MacId, OnDialog<&D::EB_GS_MacId>, C::Whole},
    {"DeviceNetOptions", &H::DeviceNetOptions, OnDialog<&D::RBG_GS_DN_Format>, C::Custom, G::Always, nullptr, nullptr,
     ShowDeviceNetOptions, TakeDeviceNetOptions, &H::DnBaudrate},
    // The advanced options' choices: a change runs the group's handler (warning, function list).
    {"ScanningMode", &H::ScanningMode, OnAdvanced<&A::RBG_ScanningMode>, C::Index, G::Advanced},
    {"PrepositionIntensity", &H::PrepositionIntensity, OnAdvanced<&A::RBG_PrepositionIntensity>, C::Code, G::Advanced,
     PrepositionToIndex, PrepositionToCode},
    {"GoBackMonitoring", &H::GoBackMonitoring, OnAdvanced<&A::RBG_GoBackMonitoring>, C::Index, G::Advanced},
    {"HomePosVariant", &H::HomePosVariant, OnAdvanced<&A::RBG_HomePosVariant>, C::Index, G::Advanced},
    {"KoDetection", &H::KoDetection, OnAdvanced<&A::RBG_KoDetection>, C::Index, G::Advanced},
    {"CrashFreeAreaRel", &H::CrashFreeAreaRel, OnAdvanced<&A::RBG_GS_CrashFreeArea>, C::Bit, G::Advanced},
    {"Rescan", &H::Rescan, OnAdvanced<&A::RBG_Rescan>, C::Index, G::Advanced},
    {"AddTeachCycles", &H::AddTeachCycles, OnAdvanced<&A::RBG_AddTeachCycles>, C::Index, G::Advanced},
    {"MinTeachPos", &H::MinTeachPos, OnAdvanced<&A::EB_GS_MinTeachPos>, C::Hundredths, G::Advanced},
    {"PrepositionOffset", &H::PrepositionOffset, OnAdvanced<&A::EB_GS_PrepositionOffset>, C::Hundredths, G::Advanced},
    {"ToleranceOffset", &H::ToleranceOffset, OnAdvanced<&A::EB_GS_ToleranceOffset>, C::Custom, G::Advanced, nullptr,
     nullptr, ShowToleranceOffset, TakeToleranceOffset},
    // Inputs.
    {"InFunc1", &H::InFunc1, OnDialog<&D::RBG_InFunc1>, C::Code, G::Inputs, Input1ToIndex, Input1ToCode},
    {"InFunc3", &H::InFunc3, OnDialog<&D::RBG_InFunc3>, C::Code, G::Inputs, Input3ToIndex, Input3ToCode},
    // The defaults of new functions.
    {"DefaultMode", &H::DefaultMode, OnDialog<&D::CB_DS_Mode>, C::Code, G::Defaults, ModeToIndex, ModeToCode},
    {"DefaultBackMode", &H::DefaultBackMode, OnDialog<&D::CB_DS_BackMode>, C::Index, G::Defaults},
    {"DefaultBackAngle", &H::DefaultBackAngle, OnDialog<&D::EB_DS_BackAngle>, C::Hundredths, G::Defaults},
    {"DefaultAngle", &H::DefaultAngle, OnDialog<&D::EB_DS_DefaultAngle>, C::Hundredths, G::Defaults},
    {"DefaultTolerance", &H::DefaultTolerance, OnDialog<&D::EB_DS_DefaultTolerance>, C::Hundredths, G::Defaults},
    {"DefaultIntensity", &H::DefaultIntensity, OnDialog<&D::CB_DS_DefaultIntensity>, C::Index, G::Defaults},
    {"DefaultOut1Funktion", &H::DefaultOut1Funktion, OnDialog<&D::CB_DS_Out1_Funktion>, C::Index, G::Defaults},
    {"DefaultOut2Funktion", &H::DefaultOut2Funktion, OnDialog<&D::CB_DS_Out2_Funktion>, C::Index, G::Defaults},
    {"DefaultOut3Funktion", &H::DefaultOut3Funktion, OnDialog<&D::CB_DS_Out3_Funktion>, C::Index, G::Defaults},
    {"DefaultOut4Funktion", &H::DefaultOut4Funktion, OnDialog<&D::CB_DS_Out4_Funktion>, C::Index, G::Defaults},
    {"DefaultArea1a", &H::DefaultArea1a, OnDialog<&D::EB_DS_Area_1a>, C::AreaHundredths, G::Defaults},
    {"DefaultArea1b", &H::DefaultArea1b, OnDialog<&D::EB_DS_Area_1b>, C::AreaHundredths, G::Defaults},
    {"DefaultArea2a", &H::DefaultArea2a, OnDialog<&D::EB_DS_Area_2a>, C::AreaHundredths, G::Defaults},
    {"DefaultArea2b", &H::DefaultArea2b, OnDialog<&D::EB_DS_Area_2b>, C::AreaHundredths, G::Defaults},
    {"DefaultAreaRel", &H::DefaultAreaRel, OnDialog<&D::CB_DS_AreaRel>, C::Bit, G::Defaults},
    // Custom settings.
    {"DipTolerance1", &H::DipTolerance1, OnDialog<&D::EB_CS_DIP_Tolerance_1>, C::Hundredths},
    {"DipTolerance2", &H::DipTolerance2, OnDialog<&D::EB_CS_DIP_Tolerance_2>, C::Hundredths},
    {"DipTolerance3", &H::DipTolerance3, OnDialog<&D::EB_CS_DIP_Tolerance_3>, C::Hundredths},
    {"DipTolerance4", &H::DipTolerance4, OnDialog<&D::EB_CS_DIP_Tolerance_4>, C::Hundredths},
    {"RelaySwitch", &H::RelaySwitch, OnDialog<&D::RBG_CS_RelaySwitch>, C::Index},
    // The setup page's geometry.
    {"VertDistance", &H::VertDistance, OnDialog<&D::EB_VertDistance>, C::Hundredths, G::Geometry},
    {"RefAngle90", &H::RefAngle90, OnDialog<&D::EB_RefAngle90>, C::Hundredths, G::Geometry},
    {"RefToolLength", &H::RefToolLength, OnDialog<&D::EB_RefToolLength>, C::Hundredths, G::Geometry},
};

}  // namespace

// Works from the list alone and needs no header, so it can follow a choice that has not been
// stored yet. Position 0 is auto-detection, and -1 means no selection.
void ShowScannerLabel(TDlg_Program* d)
{
    const int index = d->CB_GS_Scanner->currentIndex();
    if (index > 0)
        d->L_TS_Scanner->setText(d->CB_GS_Scanner->currentText());
    else if (index == 0)
        d->L_TS_Scanner->setText(ToQString(AnsiToWide(AutoDetectText)));
    else
        d->L_TS_Scanner->setText(ToQString(GetDiskText(144, false)));
}

// The table has static storage, so the pointer stays valid and must not be freed; count must not
// be null.
const THeaderSetting* HeaderSettings(int* count)
{
    *count = int(std::size(kSettings));
    return kSettings;
}

void ShowHeaderSetting(const THeaderSetting& s, TDlg_Program* d, TDlg_AdvancedOptions* adv, const ConfigHeader& h)
{
    QWidget* control = s.Control(d, adv);
    // No control, for instance when the advanced options do not exist: nothing is shown and the
    // header is not read.
    if (!control) return;
    const int32_t v = h.*s.Field;
    switch (s.Conversion) {
    // A stored 1250 appears as 12.50.
    case C::Hundredths: static_cast<TExtendEdit*>(control)->SetValue(HundredthsToDouble(v)); break;
    case C::AreaHundredths: SetEditHundredths(v, static_cast<TExtendEdit*>(control)); break;
    case C::Whole: static_cast<TExtendEdit*>(control)->SetValue(double(v)); break;
    case C::Index: SetChoice(control, v); break;
    // A stored -1 selects position 0, and taking the form back then stores 0.
    case C::IndexOrFirst: SetChoice(control, v < 0 ? 0 : v); break;
    // Only bit 0 picks the position: a value of 3 shows position 1, and taking it back stores 1.
    case C::Bit: SetChoice(control, v & 1); break;
    case C::Code: SetChoice(control, s.ToIndex(v)); break;
    // The function reads the header and finds its controls itself; the value and control fetched
    // above are not passed on.
    case C::Custom: s.Show(d, h); break;
    }
    // Must come after the value is set, since it compares the shown value with the range. It also
    // covers a Custom row whose control is an edit, such as ToleranceOffset.
    if (auto* edit = qobject_cast<TExtendEdit*>(control)) KeepShownValue(edit);
}

void TakeHeaderSetting(const THeaderSetting& s, TDlg_Program* d, TDlg_AdvancedOptions* adv, ConfigHeader& h)
{
    QWidget* control = s.Control(d, adv);
    // Without a control the header field keeps its value.
    if (!control) return;
    // A reference into the header, so the assignments below write the field directly; Custom rows
    // write through the header instead.
    int32_t& v = h.*s.Field;
    switch (s.Conversion) {
    case C::Hundredths:
    // The two conversions differ only in how they are shown, so they share the way back: 12.50
    // becomes 1250.
    case C::AreaHundredths: v = DoubleToHundredths(static_cast<TExtendEdit*>(control)->GetValue()); break;
    case C::Whole: v = WholeValue(static_cast<TExtendEdit*>(control)->GetValue()); break;
    case C::Index:
    case C::IndexOrFirst:
    // The position is stored unchanged, so a choice without a selection stores -1.
    case C::Bit: v = Choice(control); break;
    // ToCode also receives -1 when nothing is selected and must cope with it.
    case C::Code: v = s.ToCode(Choice(control)); break;
    case C::Custom: s.Take(d, h); break;
    }
}

bool SameSettingFields(const THeaderSetting& s, const ConfigHeader& a, const ConfigHeader& b)
{
    // The second field matters for DeviceNet: going from baud index 2 to 3 changes DnBaudrate from
    // 1 to 2 and leaves the options word equal, so comparing Field alone would miss it.
    return a.*s.Field == b.*s.Field && (!s.Field2 || a.*s.Field2 == b.*s.Field2);
}

void CopySettingFields(const THeaderSetting& s, const ConfigHeader& from, ConfigHeader& to)
{
    // Both fields travel together, because a fixed baud rate bit from one header beside the baud
    // rate of another would describe a setting neither had.
    to.*s.Field = from.*s.Field;
    if (s.Field2) to.*s.Field2 = from.*s.Field2;
}

void KeepShownValue(TExtendEdit* edit)
{
    // Typing (or pasting) into the field puts its range in force again; set up once per field.
    static const char* const kWatched = "qzRangeOnEdit";
    // The mark is kept on the widget itself. This function runs each time a row with an edit is
    // shown, and without the mark every run would add another connection.
    if (!edit->property(kWatched).toBool()) {
        edit->setProperty(kWatched, true);
        // textEdited is emitted for the user's input but not when code sets the text, so filling
        // the form does not switch the range back on. With the edit as context object the
        // connection ends when the edit is destroyed.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] { edit->SetRangeEnforce(true); });
    }
    const double v = edit->GetValue();
    // Both limits count as inside: with a range of 0 to 100, a shown 100 keeps enforcement on and
    // a shown 250 turns it off.
    edit->SetRangeEnforce(v >= edit->RangeMinValue() && v <= edit->RangeMaxValue());
}

// A linear search that compares the exact text, upper and lower case included. Callers must be
// ready for null.
const THeaderSetting* FindHeaderSetting(std::string_view name)
{
    for (const THeaderSetting& s : kSettings)
        if (name == s.Name) return &s;
    return nullptr;
}

QString SelectedItem(const QWidget* control)
{
    if (auto* group = qobject_cast<const TRadioGroup*>(control)) {
        const int i = group->itemIndex();
        // The index is checked against the item count first, because at() requires a valid
        // position.
        return i >= 0 && i < group->itemCount() ? group->items().at(i) : QString();
    }
    if (auto* box = qobject_cast<const QComboBox*>(control))
        return box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString();
    // Also reached with a null control, since qobject_cast of a null pointer gives null.
    return {};
}

QString ShownText(const QWidget* control)
{
    // Edits and lists are asked for the text they display, which in an editable list can differ
    // from the selected entry. Radio groups have no such text and go to SelectedItem.
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* box = qobject_cast<const QComboBox*>(control)) return box->currentText();
    return SelectedItem(control);
}

QString HeaderSettingText(const THeaderSetting& s, TDlg_Program* d, TDlg_AdvancedOptions* adv)
{
    // The dialog is tested before Control is called, because OnDialog dereferences it. Absent
    // advanced options need no test here: they lead to a null control, for which ShownText returns
    // an empty string.
    return d ? ShownText(s.Control(d, adv)) : QString();
}
