// The settings dialog's five routines between a configuration image and its controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ModeCodes.h"
#include "editors/FieldbusWords.h"
#include "editors/HeaderSettings.h"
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
    return {d->EB_TS_Counter, d->EB_TS_AlarmCounter, d->EB_TS_ObjectAngle,
            d->EB_TS_Angle,   d->EB_TS_Tolerance,    d->CB_TS_Intensity};
}

BasicRow LowerRow(TDlg_Program* d)
{
    return {d->EB_TS_CounterX, d->EB_TS_AlarmCounterX, d->EB_TS_ObjectAngleX,
            d->EB_TS_AngleX,   d->EB_TS_ToleranceX,    d->CB_TS_IntensityX};
}

void FillRow(const BasicRow& row, const FunctionRecord& f)
{
    row.counter->SetValue(double(f.Counter));
    row.alarm->SetValue(double(f.AlarmCounter));
    SetHundredths(row.objectAngle, f.ObjectAngle);
    SetHundredths(row.teachAngle, f.TeachAngle);
    SetHundredths(row.tolerance, f.Tolerance);
    SetIndex(row.intensity, f.Intensity);
    for (TExtendEdit* e : {row.counter, row.alarm, row.objectAngle, row.teachAngle, row.tolerance}) KeepShownValue(e);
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

// Whether a row of the header table is shown or taken on this model.
bool Shown(const THeaderSetting& setting)
{
    switch (setting.Group) {
    case THeaderGroup::Defaults: return !FamilyFlag10;
    case THeaderGroup::Geometry: return false;  // ShowSetupGeometry shows them
    default: return true;
    }
}

bool Taken(const THeaderSetting& setting)
{
    switch (setting.Group) {
    case THeaderGroup::Defaults:
    case THeaderGroup::Inputs: return !FamilyFlag10;
    default: return true;
    }
}

// The small model's basic panel into its first four records and its inputs, as the panel's
// mode says; nothing else of the form or the program changes.
void TakeBasicPanel(TDlg_Program* d, FunctionRecord* f, ConfigHeader& h)
{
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
            SetSingleModeInputs(h);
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
        SetSingleModeInputs(h);
    }
    f[0].Out3Funktion = alarmOut;
}

// Word by word: a word that the form gives back as it did right after loading keeps its loaded
// value; any other word is what the form gives now.
template <class T>
void KeepUntouchedWords(const T& now, const T& takenAtLoad, const T& loaded, T& out)
{
    static_assert(sizeof(T) % sizeof(uint32_t) == 0);
    constexpr size_t n = sizeof(T) / sizeof(uint32_t);
    uint32_t a[n], b[n], c[n];
    std::memcpy(a, &now, sizeof a);
    std::memcpy(b, &takenAtLoad, sizeof b);
    std::memcpy(c, &loaded, sizeof c);
    for (size_t i = 0; i < n; ++i)
        if (a[i] == b[i]) a[i] = c[i];
    std::memcpy(&out, a, sizeof a);
}

// What the form shows for one row of the table counts as loaded: the row's fields of
// CurrentImage, and what the form gives back for them now.
void NoteShownRow(TDlg_Program* d, const THeaderSetting& s)
{
    ConfigHeader taken = CurrentImage.Header;
    TakeHeaderSetting(s, d, Dlg_AdvancedOptions, taken);
    CopySettingFields(s, CurrentImage.Header, d->Loaded.Header);
    CopySettingFields(s, taken, d->Loaded.Taken);
}

// The whole form was loaded from CurrentImage.
void NoteLoadedForm(TDlg_Program* d)
{
    TDlg_Program::TLoadedForm& l = d->Loaded;
    l.Header = CurrentImage.Header;
    l.Taken = CurrentImage.Header;
    int count = 0;
    const THeaderSetting* settings = HeaderSettings(&count);
    for (int i = 0; i < count; ++i)
        if (Taken(settings[i])) TakeHeaderSetting(settings[i], d, Dlg_AdvancedOptions, l.Taken);
    std::copy(CurrentImage.Functions, CurrentImage.Functions + 4, l.Records);
    std::copy(CurrentImage.Functions, CurrentImage.Functions + 4, l.TakenRecords);
    if (FamilyFlag10) TakeBasicPanel(d, l.TakenRecords, l.Taken);
    l.Valid = true;
}

}  // namespace

void CopyImageToForm(TDlg_Program* d)
{
    TDlg_AdvancedOptions* adv = Dlg_AdvancedOptions;
    const ConfigHeader& h = CurrentImage.Header;

    // The small model's basic panel shows its first three function records.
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
            // Single mode: the inputs keep their fixed meaning (set where the image is loaded).
            d->P_TS_BASIC_RL->setVisible(true);
            d->CHB_TS_RL_Mode->setChecked(false);
            FillRow(UpperRow(d), f0);
            d->RBG_BasicInput->setItemIndex(0);
            d->RBG_BasicInput->setVisible(false);
        }
        FillRow(LowerRow(d), CurrentImage.Functions[2]);
        d->RBG_TS_AlarmOut->setItemIndex(CurrentImage.Functions[0].Out3Funktion == 5 ? 1 : 0);
        // Ticking the box from here has the effect of a click on it.
        if (d->CHB_TS_RL_Mode->isChecked() != wasTicked) d->CHB_TS_RL_ModeClick();
    }

    int count = 0;
    const THeaderSetting* settings = HeaderSettings(&count);
    for (int i = 0; i < count; ++i)
        if (Shown(settings[i])) ShowHeaderSetting(settings[i], d, adv, h);
    d->EB_DS_BackAngle->setEnabled(d->CB_DS_BackMode->currentIndex() == 4);

    // The setup page starts without results of an earlier setup.
    ClearSetupWizards();
    ShowSetupGeometry(d);
    d->L_ScanObjAngle->setText(QStringLiteral("---"));
    d->L_ScanToolLength->setText(QStringLiteral("---"));
    NoteLoadedForm(d);
}

void CopyFormToImage(TDlg_Program* d, ConfigImage* record)
{
    TDlg_AdvancedOptions* adv = Dlg_AdvancedOptions;
    ConfigHeader& h = record->Header;
    const TDlg_Program::TLoadedForm& loaded = d->Loaded;
    int count = 0;
    const THeaderSetting* settings = HeaderSettings(&count);

    // What the form gives back for each setting now, before any field is brought into its
    // range: a setting whose controls give back what they did after loading was not changed
    // by the user, and a value of it outside its field's range stays as it is.
    ConfigHeader now = h;
    for (int i = 0; i < count; ++i)
        if (Taken(settings[i])) TakeHeaderSetting(settings[i], d, adv, now);
    auto untouched = [&](const THeaderSetting& s) { return loaded.Valid && SameSettingFields(s, now, loaded.Taken); };
    for (int i = 0; i < count; ++i) {
        if (!Taken(settings[i]) || !untouched(settings[i])) continue;
        if (auto* edit = qobject_cast<TExtendEdit*>(settings[i].Control(d, adv))) KeepShownValue(edit);
    }

    // No value that the user typed outside its edit's range reaches the image: the edits are
    // brought into their ranges first, so the image gets what the form shows.
    if (adv) {
        adv->EB_GS_ToleranceOffset->SetRangeMinValue(-327.67);
        adv->EB_GS_ToleranceOffset->SetRangeMaxValue(327.67);
        CheckEditRanges(adv);
    }
    CheckEditRanges(d);

    for (int i = 0; i < count; ++i) {
        const THeaderSetting& s = settings[i];
        if (!Taken(s)) continue;
        if (untouched(s)) {
            CopySettingFields(s, loaded.Header, h);
            continue;
        }
        ConfigHeader taken = h;
        TakeHeaderSetting(s, d, adv, taken);
        CopySettingFields(s, taken, h);
    }

    // The small model's first four function records, and its inputs by single or cluster mode;
    // here too only what the user changed replaces the loaded values.
    if (FamilyFlag10) {
        // From the records as loaded: what Start and the R and L starts store of the panel into
        // CurrentImage to send it (the R row in the base, the fourth a plain copy of it) is no
        // edit of the configuration.
        const FunctionRecord* from = loaded.Valid ? loaded.Records : record->Functions;
        FunctionRecord f[4];
        std::copy(from, from + 4, f);
        ConfigHeader inputs = h;
        TakeBasicPanel(d, f, inputs);
        for (int n = 0; n < 4; ++n) {
            if (loaded.Valid)
                KeepUntouchedWords(f[n], loaded.TakenRecords[n], loaded.Records[n], record->Functions[n]);
            else
                record->Functions[n] = f[n];
        }
        for (int32_t ConfigHeader::*field : {&ConfigHeader::InFunc1, &ConfigHeader::InFunc3}) {
            const bool same = loaded.Valid && inputs.*field == loaded.Taken.*field;
            h.*field = same ? loaded.Header.*field : inputs.*field;
        }
        // Stored in single mode, a later switch to cluster mode offers the function selector.
        if (!d->CHB_TS_RL_Mode->isChecked()) d->RBG_BasicInput->setItemIndex(1);
        RebuildFunctionRows();
    }
}

void TakeBasicPanelRow(TDlg_Program* d, int row, FunctionRecord& record)
{
    TakeRow(row == 0 ? UpperRow(d) : LowerRow(d), record);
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
    int count = 0;
    const THeaderSetting* settings = HeaderSettings(&count);
    for (int i = 0; i < count; ++i) {
        if (settings[i].Group != THeaderGroup::Geometry) continue;
        ShowHeaderSetting(settings[i], d, Dlg_AdvancedOptions, CurrentImage.Header);
        NoteShownRow(d, settings[i]);
    }
}

void NoteShownSetting(TDlg_Program* d, const char* name)
{
    if (const THeaderSetting* s = FindHeaderSetting(name)) NoteShownRow(d, *s);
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
    for (TExtendEdit* e : {d->EB_DS_DefaultTolerance, d->EB_TS_Tolerance, d->EB_TS_ToleranceX}) range(e, 0.01, 327.67);
    range(d->EB_TS_AlarmCounter, 0, 200000);
    range(d->EB_TS_AlarmCounterX, 0, 200000);
    range(d->EB_VertDistance, 0, 10000);
    range(d->EB_RefAngle90, -360, 360);
    range(d->EB_RefToolLength, -10000, 10000);
    for (TExtendEdit* e :
         {d->EB_CS_DIP_Tolerance_1, d->EB_CS_DIP_Tolerance_2, d->EB_CS_DIP_Tolerance_3, d->EB_CS_DIP_Tolerance_4})
        range(e, 0.01, 327.67);
}
