// The settings dialog's five routines between a configuration image and its controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <cmath>
#include <cstring>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ModeCodes.h"
#include "editors/FieldbusWords.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "scanner/ScannerState.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"
#include "texts/ui/EditHundredths.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TPanel.h"
#include "texts/ui/TRadioGroup.h"

namespace {

void SetIndex(QComboBox* box, int32_t index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }
void SetHundredths(TExtendEdit* edit, int32_t v) { edit->SetValue(HundredthsToDouble(v)); }
int32_t Hundredths(const TExtendEdit* edit) { return DoubleToHundredths(edit->GetValue()); }
int32_t Whole(const TExtendEdit* edit)
{
    const double v = std::trunc(edit->GetValue());
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return int32_t(v);
}

// The upper or lower row of the basic panel.
struct BasicRow {
    TExtendEdit* counter;
    TExtendEdit* alarm;
    TExtendEdit* objectAngle;
    TExtendEdit* teachAngle;
    TExtendEdit* tolerance;
    QComboBox* intensity;
};

BasicRow UpperRow(TDlg_Program* d)
{
    return {d->EB_TS_Counter, d->EB_TS_AlarmCounter, d->EB_TS_ObjectAngle, d->EB_TS_Angle, d->EB_TS_Tolerance,
            d->CB_TS_Intensity};
}

BasicRow LowerRow(TDlg_Program* d)
{
    return {d->EB_TS_CounterX, d->EB_TS_AlarmCounterX, d->EB_TS_ObjectAngleX, d->EB_TS_AngleX,
            d->EB_TS_ToleranceX, d->CB_TS_IntensityX};
}

void FillRow(const BasicRow& row, const FunctionRecord& f)
{
    row.counter->SetValue(double(f.Counter));
    row.alarm->SetValue(double(f.AlarmCounter));
    SetHundredths(row.objectAngle, f.ObjectAngle);
    SetHundredths(row.teachAngle, f.TeachAngle);
    SetHundredths(row.tolerance, f.Tolerance);
    SetIndex(row.intensity, f.Intensity);
}

void TakeRow(const BasicRow& row, FunctionRecord& f)
{
    f.Counter = Whole(row.counter);
    f.AlarmCounter = Whole(row.alarm);
    f.ObjectAngle = Hundredths(row.objectAngle);
    f.TeachAngle = Hundredths(row.teachAngle);
    f.Tolerance = Hundredths(row.tolerance);
    f.Intensity = row.intensity->currentIndex();
}

// The scanner code of the header as a list position: 0..ScannerTypeCount itself, 128 and
// above the user sets after the standard types; any other code no selection.
int32_t HeaderScannerToListIndex(int32_t code)
{
    if (code >= 0 && code <= int32_t(ScannerTypeCount)) return code;
    if (code >= 128) return int32_t(ScannerTypeCount) + code - 128;
    return -1;
}

}  // namespace

void CopyImageToForm(TDlg_Program* d)
{
    TDlg_AdvancedOptions* adv = Dlg_AdvancedOptions;
    ConfigHeader& h = CurrentImage.Header;

    // 1. The basic panel of the small model.
    if (FamilyFlag10) {
        const FunctionRecord& f0 = CurrentImage.Functions[0];
        SetIndex(d->CB_TS_Mode, f0.Mode);
        const bool wasTicked = d->CHB_TS_RL_Mode->isChecked();
        if (f0.Flags & FLAG_CLUSTER_MEMBER) {
            FillRow(UpperRow(d), CurrentImage.Functions[1]);
            d->P_TS_BASIC_RL->setVisible(false);
            d->CHB_TS_RL_Mode->setChecked(true);
            ShowBasicInputSetting(h.InFunc1, h.InFunc3, d);
        } else {
            d->P_TS_BASIC_RL->setVisible(true);
            d->CHB_TS_RL_Mode->setChecked(false);
            FillRow(UpperRow(d), f0);
            h.InFunc1 = 1;
            h.InFunc3 = 3;
            d->RBG_BasicInput->setItemIndex(0);
            d->RBG_BasicInput->setVisible(false);
        }
        FillRow(LowerRow(d), CurrentImage.Functions[2]);
        d->RBG_TS_AlarmOut->setItemIndex(CurrentImage.Functions[0].Out3Funktion == 5 ? 1 : 0);
        // Ticking the box from here has the effect of a click on it.
        if (d->CHB_TS_RL_Mode->isChecked() != wasTicked) d->CHB_TS_RL_ModeClick();
    }

    // 2. Page 1.
    d->RBG_GS_ReturnTrvMon->setItemIndex(h.ReturnTrvMon);
    d->RBG_GS_RotDir->setItemIndex(h.RotDir);
    d->RBG_GS_PowerOnMove->setItemIndex(h.PowerOnMove & 1);

    // 3. The positions of the advanced options.
    if (adv) {
        SetHundredths(adv->EB_GS_Position1, h.Position1);
        SetHundredths(adv->EB_GS_Position2, h.Position2);
        SetHundredths(adv->EB_GS_LimitPosition, h.LimitPosition);
        SetHundredths(adv->EB_GS_CrashFreeArea, h.CrashFreeArea);
        SetHundredths(adv->EB_GS_HomePosOffset, h.HomePosOffset);
        adv->EB_GS_ToolChangeTime->SetValue(double(h.ToolChangeTime));
    }

    // 4. The scanner list and its labels.
    d->CB_GS_Scanner->clear();
    for (const std::u16string& name : ScannerNames) d->CB_GS_Scanner->addItem(ToQString(name));
    SetIndex(d->CB_GS_Scanner, HeaderScannerToListIndex(h.Scanner));
    if (h.Scanner > 0) d->L_TS_Scanner->setText(d->CB_GS_Scanner->currentText());
    else if (h.Scanner == 0) d->L_TS_Scanner->setText(ToQString(AnsiToWide(AutoDetectText)));
    else d->L_TS_Scanner->setText(ToQString(GetDiskText(144, false)));
    const bool linear = ScannerIsLinear(d->CB_GS_Scanner->currentIndex());
    d->L_ScanUnit->setText(ToQString(h.SetupFlag == 1 || linear ? GetDiskText(432, false) : GetDiskText(431, false)));

    // 5. Page 2.
    d->RBG_GS_Out1->setItemIndex(h.Out1Polarity);
    d->RBG_GS_Out2->setItemIndex(h.Out2Polarity);
    d->RBG_GS_Out3->setItemIndex(h.Out3Polarity);
    d->RBG_GS_Out4->setItemIndex(h.Out4Polarity);
    d->RBG_GS_OutPulseTime->setItemIndex(h.OutPulseTime < 0 ? 0 : h.OutPulseTime);
    d->EB_GS_OutputsTime->SetValue(double(h.OutputsTime));
    d->RBG_GS_SignalMode->setItemIndex(h.SignalMode);

    // 6.
    if (adv) adv->RBG_GS_TeachCntClear->setItemIndex(h.TeachCntClear);

    // 7. The fieldbus page.
    d->EB_GS_ProfibusAddr->SetValue(double(h.ProfibusAddr));
    const TProfibusOptions pb = DecomposeProfibusWord(h.ProfibusOptions);
    d->RBG_GS_PB_Format->setItemIndex(pb.Format);
    d->RBG_GS_PB_EnableNegVals->setItemIndex(pb.NegativeValues);
    d->RBG_GS_PB_ValRange->setItemIndex(pb.ValueRange);
    SetIndex(d->CB_PB_BankShifting, pb.BankShifting);
    SetIndex(d->CB_PB_Protocol, pb.Protocol);
    d->CB_PB_ProtocolChange();
    SetIndex(d->CB_PB_UserData, pb.UserData);
    d->EB_GS_MacId->SetValue(double(h.MacId));
    const TDeviceNetOptions dn = DecomposeDeviceNetWords(h.DeviceNetOptions, h.DnBaudrate);
    d->RBG_GS_DN_Format->setItemIndex(dn.Format);
    SetIndex(d->CB_GS_DN_Baudrate, dn.BaudIndex);
    d->RBG_GS_DN_Protocol->setItemIndex(dn.Protocol);

    // 8. The choices of the advanced options.
    if (adv) {
        // A change of the choice runs the group's handler (warning, function list).
        adv->RBG_ScanningMode->setItemIndex(h.ScanningMode);
        adv->RBG_PrepositionIntensity->setItemIndex(PrepositionCodeToIndex(h.PrepositionIntensity));
        adv->RBG_GoBackMonitoring->setItemIndex(h.GoBackMonitoring);
        adv->RBG_HomePosVariant->setItemIndex(h.HomePosVariant);
        adv->RBG_KoDetection->setItemIndex(h.KoDetection);
        adv->RBG_GS_CrashFreeArea->setItemIndex(h.CrashFreeAreaRel & 1);
        adv->RBG_Rescan->setItemIndex(h.Rescan);
        adv->RBG_AddTeachCycles->setItemIndex(h.AddTeachCycles);
        SetHundredths(adv->EB_GS_MinTeachPos, h.MinTeachPos);
        SetHundredths(adv->EB_GS_PrepositionOffset, h.PrepositionOffset);
        // The setting's own range, before its value: the field's design range is narrower, and
        // the advanced options' close check would cut a stored value down to it.
        adv->EB_GS_ToleranceOffset->SetRangeMinValue(-327.67);
        adv->EB_GS_ToleranceOffset->SetRangeMaxValue(327.67);
        SetHundredths(adv->EB_GS_ToleranceOffset, h.ToleranceOffset);
    }

    // 9. Inputs.
    d->RBG_InFunc1->setItemIndex(InputCodeToIndex(1, h.InFunc1));
    d->RBG_InFunc3->setItemIndex(InputCodeToIndex(3, h.InFunc3));

    // 10, 11. The defaults of new functions.
    if (!FamilyFlag10) {
        SetIndex(d->CB_DS_Mode, ModeCodeToIndex(h.DefaultMode));
        SetIndex(d->CB_DS_BackMode, h.DefaultBackMode);
        SetHundredths(d->EB_DS_BackAngle, h.DefaultBackAngle);
        SetHundredths(d->EB_DS_DefaultAngle, h.DefaultAngle);
        SetHundredths(d->EB_DS_DefaultTolerance, h.DefaultTolerance);
        SetIndex(d->CB_DS_DefaultIntensity, h.DefaultIntensity);
        SetIndex(d->CB_DS_Out1_Funktion, h.DefaultOut1Funktion);
        SetIndex(d->CB_DS_Out2_Funktion, h.DefaultOut2Funktion);
        SetIndex(d->CB_DS_Out3_Funktion, h.DefaultOut3Funktion);
        SetIndex(d->CB_DS_Out4_Funktion, h.DefaultOut4Funktion);
        SetEditHundredths(h.DefaultArea1a, d->EB_DS_Area_1a);
        SetEditHundredths(h.DefaultArea1b, d->EB_DS_Area_1b);
        SetEditHundredths(h.DefaultArea2a, d->EB_DS_Area_2a);
        SetEditHundredths(h.DefaultArea2b, d->EB_DS_Area_2b);
        SetIndex(d->CB_DS_AreaRel, h.DefaultAreaRel & 1);
    }
    d->EB_DS_BackAngle->setEnabled(d->CB_DS_BackMode->currentIndex() == 4);

    // 12. The custom settings.
    SetHundredths(d->EB_CS_DIP_Tolerance_1, h.DipTolerance1);
    SetHundredths(d->EB_CS_DIP_Tolerance_2, h.DipTolerance2);
    SetHundredths(d->EB_CS_DIP_Tolerance_3, h.DipTolerance3);
    SetHundredths(d->EB_CS_DIP_Tolerance_4, h.DipTolerance4);
    d->RBG_CS_RelaySwitch->setItemIndex(h.RelaySwitch);

    // 13-15. The setup page.
    ClearSetupWizards();
    ShowSetupGeometry(d);
    d->L_ScanObjAngle->setText(QStringLiteral("---"));
    d->L_ScanToolLength->setText(QStringLiteral("---"));
}

void CopyFormToImage(TDlg_Program* d, ConfigImage* record)
{
    TDlg_AdvancedOptions* adv = Dlg_AdvancedOptions;
    ConfigHeader& h = record->Header;

    // No value outside its edit's range reaches the image: the edits are brought into their
    // ranges first, so the image gets what the form shows.
    if (adv) {
        adv->EB_GS_ToleranceOffset->SetRangeMinValue(-327.67);
        adv->EB_GS_ToleranceOffset->SetRangeMaxValue(327.67);
        CheckEditRanges(adv);
    }
    CheckEditRanges(d);

    // 1, 2.
    h.ReturnTrvMon = d->RBG_GS_ReturnTrvMon->itemIndex();
    h.RotDir = d->RBG_GS_RotDir->itemIndex();
    h.PowerOnMove = d->RBG_GS_PowerOnMove->itemIndex();
    if (adv) {
        h.Position1 = Hundredths(adv->EB_GS_Position1);
        h.Position2 = Hundredths(adv->EB_GS_Position2);
        h.LimitPosition = Hundredths(adv->EB_GS_LimitPosition);
        h.CrashFreeArea = Hundredths(adv->EB_GS_CrashFreeArea);
        h.HomePosOffset = Hundredths(adv->EB_GS_HomePosOffset);
        h.ToolChangeTime = Whole(adv->EB_GS_ToolChangeTime);
    }

    // 3. The scanner code, its low 16 bits zero-extended. Without any scanner list (none was
    // built) the code is kept rather than lost.
    // No scanner selected (a stored code the list lacks): the header keeps its code.
    if (d->CB_GS_Scanner->currentIndex() >= 0) h.Scanner = int32_t(ScannerIndexToCode(d->CB_GS_Scanner->currentIndex()));

    // 4.
    h.Out1Polarity = d->RBG_GS_Out1->itemIndex();
    h.Out2Polarity = d->RBG_GS_Out2->itemIndex();
    h.Out3Polarity = d->RBG_GS_Out3->itemIndex();
    h.Out4Polarity = d->RBG_GS_Out4->itemIndex();
    h.OutPulseTime = d->RBG_GS_OutPulseTime->itemIndex();
    h.OutputsTime = Whole(d->EB_GS_OutputsTime);

    // 5.
    if (adv) {
        h.ScanningMode = adv->RBG_ScanningMode->itemIndex();
        h.PrepositionIntensity = PrepositionIndexToCode(adv->RBG_PrepositionIntensity->itemIndex());
        h.GoBackMonitoring = adv->RBG_GoBackMonitoring->itemIndex();
        h.HomePosVariant = adv->RBG_HomePosVariant->itemIndex();
        h.KoDetection = adv->RBG_KoDetection->itemIndex();
        h.CrashFreeAreaRel = adv->RBG_GS_CrashFreeArea->itemIndex();
        h.Rescan = adv->RBG_Rescan->itemIndex();
        h.AddTeachCycles = adv->RBG_AddTeachCycles->itemIndex();
        h.MinTeachPos = Hundredths(adv->EB_GS_MinTeachPos);
        h.PrepositionOffset = Hundredths(adv->EB_GS_PrepositionOffset);
        h.ToleranceOffset = Hundredths(adv->EB_GS_ToleranceOffset);
    }

    // 6.
    h.SignalMode = d->RBG_GS_SignalMode->itemIndex();
    if (adv) h.TeachCntClear = adv->RBG_GS_TeachCntClear->itemIndex();
    h.ProfibusAddr = Whole(d->EB_GS_ProfibusAddr);

    // 7. The defaults of new functions and the inputs.
    if (!FamilyFlag10) {
        h.DefaultMode = ModeIndexToCode(d->CB_DS_Mode->currentIndex());
        h.DefaultBackMode = d->CB_DS_BackMode->currentIndex();
        h.DefaultBackAngle = Hundredths(d->EB_DS_BackAngle);
        h.DefaultAngle = Hundredths(d->EB_DS_DefaultAngle);
        h.DefaultTolerance = Hundredths(d->EB_DS_DefaultTolerance);
        h.DefaultIntensity = d->CB_DS_DefaultIntensity->currentIndex();
        h.DefaultOut1Funktion = d->CB_DS_Out1_Funktion->currentIndex();
        h.DefaultOut2Funktion = d->CB_DS_Out2_Funktion->currentIndex();
        h.DefaultOut3Funktion = d->CB_DS_Out3_Funktion->currentIndex();
        h.DefaultOut4Funktion = d->CB_DS_Out4_Funktion->currentIndex();
        h.DefaultArea1a = Hundredths(d->EB_DS_Area_1a);
        h.DefaultArea1b = Hundredths(d->EB_DS_Area_1b);
        h.DefaultArea2a = Hundredths(d->EB_DS_Area_2a);
        h.DefaultArea2b = Hundredths(d->EB_DS_Area_2b);
        h.DefaultAreaRel = d->CB_DS_AreaRel->currentIndex();
        h.InFunc1 = InputIndexToCode(1, d->RBG_InFunc1->itemIndex());
        h.InFunc3 = InputIndexToCode(3, d->RBG_InFunc3->itemIndex());
    }

    // 8.
    h.DipTolerance1 = Hundredths(d->EB_CS_DIP_Tolerance_1);
    h.DipTolerance2 = Hundredths(d->EB_CS_DIP_Tolerance_2);
    h.DipTolerance3 = Hundredths(d->EB_CS_DIP_Tolerance_3);
    h.DipTolerance4 = Hundredths(d->EB_CS_DIP_Tolerance_4);
    h.RelaySwitch = d->RBG_CS_RelaySwitch->itemIndex();

    // 9. The first four functions of the small model.
    if (FamilyFlag10) {
        FunctionRecord* f = record->Functions;
        const int32_t alarmOut = d->RBG_TS_AlarmOut->itemIndex() == 1 ? 5 : 0;
        f[0].Out3Funktion = alarmOut;
        if (d->CHB_TS_RL_Mode->isChecked()) {
            f[0].Used = 1;
            f[0].Flags = FLAG_CLUSTER_MEMBER;
            f[0].Mode = d->CB_TS_Mode->currentIndex();
            f[0].BackMode = 0;
            f[0].NextFunction = -1;
            f[0].NextFunctionKO = -1;
            f[1] = f[0];
            f[2] = f[0];
            f[3] = f[0];
            TakeRow(UpperRow(d), f[1]);
            f[1].Flags |= FLAG_CLUSTER_RIGHT;
            TakeRow(LowerRow(d), f[2]);
            f[2].Flags |= FLAG_CLUSTER_LEFT;
            f[3].Flags |= FLAG_CLUSTER_RIGHT | FLAG_CLUSTER_LEFT;
            if (d->RBG_BasicInput->itemIndex() == 1) {
                h.InFunc1 = 4;
                h.InFunc3 = 4;
            } else {
                h.InFunc1 = 1;
                h.InFunc3 = 3;
            }
        } else {
            f[0].Flags = 0;
            f[0].Mode = d->CB_TS_Mode->currentIndex();
            f[0].BackMode = 0;
            TakeRow(UpperRow(d), f[0]);
            f[0].NextFunction = -1;
            f[0].NextFunctionKO = -1;
            f[1].Used = 0;
            f[2].Used = 0;
            f[3].Used = 0;
            h.InFunc1 = 1;
            h.InFunc3 = 3;
            d->RBG_BasicInput->setItemIndex(1);
        }
        f[0].Out3Funktion = alarmOut;
        RebuildFunctionRows();
    }

    // 10. The setup geometry.
    h.VertDistance = Hundredths(d->EB_VertDistance);
    h.RefAngle90 = Hundredths(d->EB_RefAngle90);
    h.RefToolLength = Hundredths(d->EB_RefToolLength);

    // 11. The fieldbus words.
    TProfibusOptions pb;
    pb.Format = d->RBG_GS_PB_Format->itemIndex();
    pb.NegativeValues = d->RBG_GS_PB_EnableNegVals->itemIndex();
    pb.ValueRange = d->RBG_GS_PB_ValRange->itemIndex();
    pb.BankShifting = d->CB_PB_BankShifting->currentIndex();
    pb.Protocol = d->CB_PB_Protocol->currentIndex();
    pb.UserData = d->CB_PB_UserData->currentIndex();
    h.ProfibusOptions = ComposeProfibusWord(pb, h.ProfibusOptions);
    h.MacId = Whole(d->EB_GS_MacId);
    TDeviceNetOptions dn;
    dn.Format = d->RBG_GS_DN_Format->itemIndex();
    dn.Protocol = d->RBG_GS_DN_Protocol->itemIndex();
    dn.BaudIndex = d->CB_GS_DN_Baudrate->currentIndex();
    ComposeDeviceNetWords(dn, &h.DeviceNetOptions, &h.DnBaudrate);
}

int IsHeaderChanged(TDlg_Program* d)
{
    constexpr size_t kCompared = HEADER_RESERVED_OFFSET;  // version word and the 67 settings
    std::memcpy(&DefaultsScratch.Header, &SavedImage.Header, kCompared);
    CopyFormToImage(d, &DefaultsScratch);
    return std::memcmp(&DefaultsScratch.Header, &SavedImage.Header, kCompared) != 0 ? 1 : 0;
}

void ShowSetupGeometry(TDlg_Program* d)
{
    const ConfigHeader& h = CurrentImage.Header;
    SetHundredths(d->EB_VertDistance, h.VertDistance);
    SetHundredths(d->EB_RefAngle90, h.RefAngle90);
    SetHundredths(d->EB_RefToolLength, h.RefToolLength);
}

void SetProgramEditRanges(TDlg_Program* d)
{
    auto range = [](TExtendEdit* e, double min, double max) {
        e->SetRangeMinValue(min);
        e->SetRangeMaxValue(max);
    };
    for (TExtendEdit* e : {d->EB_DS_BackAngle, d->EB_DS_DefaultAngle, d->EB_DS_Area_1a, d->EB_DS_Area_1b,
                           d->EB_DS_Area_2a, d->EB_DS_Area_2b})
        range(e, -327.67, 327.67);
    d->EB_DS_BackAngle->SetDecimalPlaces(2);
    if (TDlg_AdvancedOptions* adv = Dlg_AdvancedOptions) {
        for (TExtendEdit* e : {adv->EB_GS_Position1, adv->EB_GS_Position2, adv->EB_GS_LimitPosition,
                               adv->EB_GS_CrashFreeArea, adv->EB_GS_HomePosOffset})
            range(e, -10000, 10000);
        range(adv->EB_GS_ToolChangeTime, 0, 1000);
    }
    range(d->EB_TS_ObjectAngle, -10000, 10000);
    range(d->EB_TS_ObjectAngleX, -10000, 10000);
    range(d->EB_TS_Angle, -327.67, 327.67);
    range(d->EB_TS_AngleX, -327.67, 327.67);
    for (TExtendEdit* e : {d->EB_DS_DefaultTolerance, d->EB_TS_Tolerance, d->EB_TS_ToleranceX})
        range(e, 0.01, 327.67);
    range(d->EB_TS_AlarmCounter, 0, 200000);
    range(d->EB_TS_AlarmCounterX, 0, 200000);
    range(d->EB_VertDistance, 0, 10000);
    range(d->EB_RefAngle90, -360, 360);
    range(d->EB_RefToolLength, -10000, 10000);
    for (TExtendEdit* e : {d->EB_CS_DIP_Tolerance_1, d->EB_CS_DIP_Tolerance_2, d->EB_CS_DIP_Tolerance_3,
                           d->EB_CS_DIP_Tolerance_4})
        range(e, 0.01, 327.67);
}
