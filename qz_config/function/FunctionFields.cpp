// The function editor's fields: the record shown in the controls and read back, the standard
// decimals and ranges, and the layout that the function's mode gives the dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <cmath>
#include <cstring>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ModeCodes.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "function/EditorFields.h"
#include "function/UDlg_PrgFunction.h"
#include "link/DeviceIdentity.h"
#include "main/MainState.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/EditHundredths.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"

namespace {

constexpr int32_t kModeSpecial = 128;
constexpr int32_t kModeDelay = 129;
constexpr int32_t kFlagAreasRelative = 0x01;
constexpr int32_t kFlagKoLatch = 0x20;

bool TimedMode(int32_t code) { return code == 4 || code == 7; }

// Whether the mode list offers the code (the list depends on the family).
bool ModeListed(int32_t code)
{
    if (FamilyFlag40) return code == 0 || code == 1 || code == 6;
    return code >= 0 && code <= 7;
}

void SetDecimalsAndRange(TExtendEdit* e, int decimals, double min, double max)
{
    e->SetDecimalPlaces(decimals);
    e->SetRangeMinValue(min);
    e->SetRangeMaxValue(max);
}

void SetRange(TExtendEdit* e, double min, double max)
{
    e->SetRangeMinValue(min);
    e->SetRangeMaxValue(max);
}

int32_t Truncated(const TExtendEdit* e) { return int32_t(std::trunc(e->GetValue())); }

void SelectFollowOn(QComboBox* list, int32_t number)
{
    const bool used = number >= 0 && number < FUNCTION_RECORD_COUNT && CurrentImage.Functions[number].Used != 0;
    const int index = used ? list->findText(QString::number(number)) : 0;
    list->setCurrentIndex(index >= 0 ? index : 0);
}

int32_t FollowOn(const QComboBox* list) { return list->currentIndex() <= 0 ? -1 : list->currentText().toInt(); }

}  // namespace

void SetFunctionEditRanges(TDlg_PrgFunction* d)
{
    SetDecimalsAndRange(d->EB_TS_BackAngle, 2, -327.67, 327.67);
    SetDecimalsAndRange(d->EB_TS_ObjectAngle, 2, -10000, 10000);
    SetDecimalsAndRange(d->EB_TS_Angle, 2, -327.67, 327.67);
    SetRange(d->EB_TS_Tolerance, 0, 327.67);
    SetRange(d->EB_TS_AlarmCounter, 0, 200000);
    for (TExtendEdit* e : {d->EB_TS_Area_1a, d->EB_TS_Area_1b, d->EB_TS_Area_2a, d->EB_TS_Area_2b})
        SetDecimalsAndRange(e, 2, -327.67, 327.67);
}

void SetModeLabels(TDlg_PrgFunction* d, int32_t code)
{
    if (code == kModeSpecial) {
        d->L_BackAngle->setText(QStringLiteral("PWM [0..1000]"));
        SetDecimalsAndRange(d->EB_TS_BackAngle, 0, 0, 65000);
        d->L_TS_ObjectAngle->setText(QStringLiteral("MaxTestRange"));
        SetDecimalsAndRange(d->EB_TS_ObjectAngle, 0, -65000, 65000);
        d->L_TS_Area_1a->setText(QStringLiteral("StrtMeasure"));
        d->L_TS_Area_1b->setText(QStringLiteral("StopMeasure"));
        d->Label30->setText(QStringLiteral("ErrorLevelMin"));
        d->Label31->setText(QStringLiteral("ErrorLevelMax"));
        for (TExtendEdit* e : {d->EB_TS_Area_1a, d->EB_TS_Area_1b, d->EB_TS_Area_2a, d->EB_TS_Area_2b})
            SetDecimalsAndRange(e, 0, 0, 65000);
        return;
    }
    SetFunctionEditRanges(d);
    LocalizeForm(d);
    if (TimedMode(code)) {
        d->EB_TS_BackAngle->SetDecimalPlaces(1);
        d->L_BackAngle->setText(ToQString(GetDiskText(277, false)));
        SetRange(d->EB_TS_BackAngle, 0, 6500);
    } else if (code == kModeDelay) {
        d->L_BackAngle->setText(QStringLiteral("DelayTime [s]"));
    }
}

void ShowFunctionRecord(TDlg_PrgFunction* d, FunctionRecord r, QComboBox* nextList, QComboBox* koList)
{
    // The name: its bytes up to the first zero, at most the 16 of the field.
    ShowToolName(d->EB_TS_ToolName, r.ToolName, d->NameBefore);

    // The mode; a stored mode that the list does not offer stays unselected and is kept.
    if (ModeListed(r.Mode)) {
        d->CB_TS_Mode->setCurrentIndex(ModeCodeToIndex(r.Mode));
        d->UnlistedModeCode = -1;
    } else {
        // The box shows the stored mode's name (not an item to pick) rather than nothing.
        d->CB_TS_Mode->setPlaceholderText(WindowCaption(ToQString(ModeText(r.Mode))));
        d->CB_TS_Mode->setCurrentIndex(-1);
        d->UnlistedModeCode = r.Mode;
    }
    // The return mode among all five entries.
    if (d->CB_TS_BackMode->count() == 4) d->CB_TS_BackMode->addItem(ToQString(GetDiskText(128, false)));
    d->CB_TS_BackMode->setCurrentIndex(CodeIndex(d->CB_TS_BackMode, r.BackMode));
    // "Return mode on KO" is ticked exactly when the record stores 1 there.
    d->CHB_TS_BackModeKO->setChecked(r.BackModeKO == 1);
    // Labels, decimals and ranges first, so that every value shows with its mode's decimals.
    SetModeLabels(d, r.Mode);
    // The values scaled by the stored mode.
    if (r.Mode == kModeSpecial) {
        d->EB_TS_BackAngle->SetValue(r.BackAngle);
        d->EB_TS_ObjectAngle->SetValue(r.ObjectAngle);
        d->EB_TS_Area_1a->SetValue(r.Area1a);
        d->EB_TS_Area_1b->SetValue(r.Area1b);
        d->EB_TS_Area_2a->SetValue(r.Area2a);
        d->EB_TS_Area_2b->SetValue(r.Area2b);
    } else {
        d->CHB_TS_KO_Latch->setVisible(TimedMode(r.Mode));
        d->CHB_TS_KO_Latch->setChecked((r.Flags & kFlagKoLatch) != 0);
        d->EB_TS_BackAngle->SetValue(TimedMode(r.Mode) ? TenthsToDouble(r.BackAngle) : HundredthsToDouble(r.BackAngle));
        d->EB_TS_ObjectAngle->SetValue(HundredthsToDouble(r.ObjectAngle));
        SetEditHundredths(r.Area1a, d->EB_TS_Area_1a);
        SetEditHundredths(r.Area1b, d->EB_TS_Area_1b);
        SetEditHundredths(r.Area2a, d->EB_TS_Area_2a);
        SetEditHundredths(r.Area2b, d->EB_TS_Area_2b);
    }
    // Area reference, teach angle, tolerance, intensity, output functions and counters.
    d->CB_TS_AreaRel->setCurrentIndex(r.Flags & kFlagAreasRelative);
    d->EB_TS_Angle->SetValue(HundredthsToDouble(r.TeachAngle));
    d->EB_TS_Tolerance->SetValue(HundredthsToDouble(r.Tolerance));
    d->CB_TS_Intensity->setCurrentIndex(CodeIndex(d->CB_TS_Intensity, r.Intensity));
    QComboBox* outs[4] = {d->CB_TS_Out1_Funktion, d->CB_TS_Out2_Funktion, d->CB_TS_Out3_Funktion,
                          d->CB_TS_Out4_Funktion};
    for (int k = 0; k < 4; ++k) outs[k]->setCurrentIndex(CodeIndex(outs[k], OutFunktion(r, k + 1)));
    d->EB_TS_Counter->SetValue(r.Counter);
    d->EB_TS_AlarmCounter->SetValue(r.AlarmCounter);
    // The follow-on lists: "no", every used function and the number offered.
    for (QComboBox* list : {nextList, koList}) {
        list->clear();
        list->addItem(QStringLiteral("no"));
    }
    if (!FunctionRows.empty()) {
        for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n) {
            if (CurrentImage.Functions[n].Used == 0 && n != EditorStartNumber) continue;
            nextList->addItem(QString::number(n));
            koList->addItem(QString::number(n));
        }
    } else if (EditorStartNumber >= 0) {
        nextList->addItem(QString::number(EditorStartNumber));
        koList->addItem(QString::number(EditorStartNumber));
    }
    SelectFollowOn(nextList, r.NextFunction);
    SelectFollowOn(koList, r.NextFunctionKO);
}

std::vector<NumericField> FunctionNumericFields(TDlg_PrgFunction* d)
{
    return {
        {d->EB_TS_Counter, LabelCaption(d->Label14)},       {d->EB_TS_AlarmCounter, LabelCaption(d->Label25)},
        {d->EB_TS_BackAngle, LabelCaption(d->L_BackAngle)}, {d->EB_TS_ObjectAngle, LabelCaption(d->L_TS_ObjectAngle)},
        {d->EB_TS_Angle, LabelCaption(d->L_TS_Angle)},      {d->EB_TS_Tolerance, LabelCaption(d->L_TS_Tolerance)},
        {d->EB_TS_Area_1a, LabelCaption(d->L_TS_Area_1a)},  {d->EB_TS_Area_1b, LabelCaption(d->L_TS_Area_1b)},
        {d->EB_TS_Area_2a, LabelCaption(d->Label30)},       {d->EB_TS_Area_2b, LabelCaption(d->Label31)},
    };
}

bool ReadFunctionRecord(TDlg_PrgFunction* d, FunctionRecord& r, FieldProblem* problem)
{
    // Every numeric field first: a text that is no number leaves the record as it was.
    const FieldProblem found = FirstFieldWithoutNumber(FunctionNumericFields(d));
    int32_t counter = 0, alarm = 0;
    if (found || !ReadWholeNumber(d->EB_TS_Counter->text(), counter) ||
        !ReadWholeNumber(d->EB_TS_AlarmCounter->text(), alarm)) {
        if (problem) *problem = found;
        return false;
    }
    const FunctionRecord& shown = EditBuffer[0];

    r.Used = 1;
    // The name: Windows-1252, the text and a zero byte within the field.
    ReadToolName(d->EB_TS_ToolName, shown.ToolName, r.ToolName);

    r.Mode = d->ShownModeCode();
    r.BackMode = ListCode(d->CB_TS_BackMode, shown.BackMode);
    if (r.Mode == kModeSpecial) {
        r.BackAngle = Truncated(d->EB_TS_BackAngle);
        r.ObjectAngle = Truncated(d->EB_TS_ObjectAngle);
        r.Area1a = Truncated(d->EB_TS_Area_1a);
        r.Area1b = Truncated(d->EB_TS_Area_1b);
        r.Area2a = Truncated(d->EB_TS_Area_2a);
        r.Area2b = Truncated(d->EB_TS_Area_2b);
    } else {
        r.BackAngle = TimedMode(r.Mode) ? int32_t(std::trunc(d->EB_TS_BackAngle->GetValue() * 10))
                                        : DoubleToHundredths(d->EB_TS_BackAngle->GetValue());
        r.ObjectAngle = DoubleToHundredths(d->EB_TS_ObjectAngle->GetValue());
        r.Area1a = DoubleToHundredths(d->EB_TS_Area_1a->GetValue());
        r.Area1b = DoubleToHundredths(d->EB_TS_Area_1b->GetValue());
        r.Area2a = DoubleToHundredths(d->EB_TS_Area_2a->GetValue());
        r.Area2b = DoubleToHundredths(d->EB_TS_Area_2b->GetValue());
    }
    r.BackModeKO = d->CHB_TS_BackModeKO->isChecked() ? 1 : r.BackMode;
    const int areaKind = d->CB_TS_AreaRel->currentIndex();
    r.Flags = 0;
    if (areaKind == 1 || (areaKind < 0 && (shown.Flags & kFlagAreasRelative))) r.Flags |= kFlagAreasRelative;
    if (d->CHB_TS_KO_Latch->isChecked()) r.Flags |= kFlagKoLatch;
    r.TeachAngle = DoubleToHundredths(d->EB_TS_Angle->GetValue());
    r.Tolerance = DoubleToHundredths(d->EB_TS_Tolerance->GetValue());
    r.Intensity = ListCode(d->CB_TS_Intensity, shown.Intensity);
    QComboBox* outs[4] = {d->CB_TS_Out1_Funktion, d->CB_TS_Out2_Funktion, d->CB_TS_Out3_Funktion,
                          d->CB_TS_Out4_Funktion};
    for (int k = 0; k < 4; ++k) OutFunktion(r, k + 1) = ListCode(outs[k], OutFunktion(shown, k + 1));
    r.Counter = counter;
    r.AlarmCounter = alarm;
    r.NextFunction = FollowOn(d->CB_TS_NextFunction);
    r.NextFunctionKO = FollowOn(d->CB_TS_NextFunctionKO);
    return true;
}

int32_t TDlg_PrgFunction::ShownModeCode() const
{
    const int index = CB_TS_Mode->currentIndex();
    if (index >= 0) return ModeIndexToCode(index);
    return UnlistedModeCode >= 0 ? UnlistedModeCode : EditBuffer[0].Mode;
}

void TDlg_PrgFunction::EB_TS_ToleranceExit()
{
    const bool fast = Dlg_AdvancedOptions && Dlg_AdvancedOptions->RBG_ScanningMode->itemIndex() == 2;
    QPalette pal = EB_TS_Tolerance->palette();
    pal.setColor(QPalette::Base, fast ? QColor(255, 255, 0) : QColor(255, 255, 255));
    EB_TS_Tolerance->setPalette(pal);
}

void TDlg_PrgFunction::CB_TS_ModeChange()
{
    // Nothing to do when the mode is the one laid out last.
    const int index = CB_TS_Mode->currentIndex();
    if (layoutMade_ && index == LastModeIndex) return;
    const int32_t code = ShownModeCode();
    // Teach: the device's configuration, clusters teachable, a mode that teaches.
    const bool device = CurrentDataPath.SourceKind == SOURCE_DEVICE;
    BN_Teach->setEnabled(device && (!IsFirstFunctionCluster() || RLTeachReady != 0) && code != 3 && code != 4);
    // The return-mode row.
    const bool returnRow = code == 0 || code == 1 || code == 4 || code == 7 || code == 130 || code == 131;
    for (QWidget* w : {static_cast<QWidget*>(CB_TS_BackMode), static_cast<QWidget*>(L_BackMode),
                       static_cast<QWidget*>(CHB_TS_BackModeKO)})
        w->setVisible(returnRow);
    // Timed modes offer four return modes.
    if (TimedMode(code)) {
        if (CB_TS_BackMode->count() == 5) {
            if (CB_TS_BackMode->currentIndex() == 4) CB_TS_BackMode->setCurrentIndex(0);
            CB_TS_BackMode->removeItem(4);
        }
    } else if (CB_TS_BackMode->count() == 4) {
        CB_TS_BackMode->addItem(ToQString(GetDiskText(128, false)));
    }
    // Object angle, teach angle and tolerance as the mode uses them; the KO latch for timed modes.
    EB_TS_ObjectAngle->setVisible(code != 3 && code != 4);
    L_TS_ObjectAngle->setVisible(code != 3 && code != 4);
    for (QWidget* w : {static_cast<QWidget*>(L_TS_Angle), static_cast<QWidget*>(EB_TS_Angle),
                       static_cast<QWidget*>(L_TS_Tolerance), static_cast<QWidget*>(EB_TS_Tolerance)})
        w->setVisible(code != 3);
    CHB_TS_KO_Latch->setVisible(TimedMode(code));
    // The mode's captions, decimals and ranges; the return value's caption is shown again.
    SetModeLabels(this, code);
    L_BackAngle->setVisible(true);
    // The return value when the mode group changes.
    if (TimedMode(code) && LastModeIndex != 4 && LastModeIndex != 7 && LastModeIndex != -1) {
        EB_TS_BackAngle->SetValue(EB_TS_BackAngle->RangeMinValue());
    } else if (!TimedMode(code) && (LastModeIndex == 4 || LastModeIndex == 7)) {
        EB_TS_BackAngle->SetValue(1);
    }
    // The area panel for timed and special modes; only the special mode edits limits 1a and 1b.
    P_Area->setVisible(TimedMode(code) || code == kModeSpecial);
    EB_TS_Area_1a->setEnabled(code == kModeSpecial);
    EB_TS_Area_1b->setEnabled(code == kModeSpecial);
    BN_Area->setVisible(TimedMode(code));
    // The return value follows the return mode; the mode laid out is remembered.
    CB_TS_BackModeChange();
    LastModeIndex = index;
    layoutMade_ = true;
    // The 64-function variant has no return movement.
    if (FamilyFlag40) {
        for (QWidget* w : {static_cast<QWidget*>(L_BackMode), static_cast<QWidget*>(CB_TS_BackMode),
                           static_cast<QWidget*>(CHB_TS_BackModeKO), static_cast<QWidget*>(L_BackAngle),
                           static_cast<QWidget*>(EB_TS_BackAngle)})
            w->setVisible(false);
    }
    // The mode's captions are in place: the form grows to show them whole.
    FitFormToTexts(this);
}

void TDlg_PrgFunction::CB_TS_BackModeChange()
{
    const int32_t code = ShownModeCode();
    const bool shown = TimedMode(code) || code == kModeSpecial || code == kModeDelay ||
                       ((code == 0 || code == 1) && !CB_TS_BackMode->isHidden() && CB_TS_BackMode->currentIndex() == 4);
    EB_TS_BackAngle->setVisible(shown);
    L_BackAngle->setVisible(shown);
}
