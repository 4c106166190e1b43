// The cluster editor's fields: the four records shown in the controls and read back, the
// cluster number, the ranges, the enabling of the command buttons and the controls that follow
// each other (return mode, return angle, tolerance colours, counters).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstring>

#include "TextEdit.h"
#include "cluster/UDlg_PrgCluster.h"
#include "config/ConfigState.h"
#include "config/ModeCodes.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "function/EditorFields.h"
#include "link/DeviceIdentity.h"
#include "main/MainState.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"

namespace {

// The mode whose return angle the record holds unscaled.
constexpr int32_t kModeUnscaledReturn = 7;
// The return mode that goes back to the return angle.
constexpr int kReturnToAngle = 4;
// ERR_HOST text of ours: the number is no cluster base (%s the highest base).
constexpr int16_t kErrNoClusterBase = 160;

void SetRange(TExtendEdit* e, double min, double max)
{
    e->SetRangeMinValue(min);
    e->SetRangeMaxValue(max);
}

// The R or L row of the dialog.
struct Side {
    TExtendEdit *object, *angle, *tolerance, *counter, *alarm;
    QComboBox* intensity;
    QLabel *objectLabel, *angleLabel, *toleranceLabel, *counterLabel, *alarmLabel;
};

Side SideOf(TDlg_PrgCluster* d, int position)
{
    if (position == 1)
        return {d->EB_TS_ObjectAngle,
                d->EB_TS_Angle,
                d->EB_TS_Tolerance,
                d->EB_TS_Counter,
                d->EB_TS_AlarmCounter,
                d->CB_TS_Intensity,
                d->L_TS_ObjectAngle,
                d->Label11,
                d->Label12,
                d->Label14,
                d->Label25};
    return {d->EB_TS_ObjectAngleX,
            d->EB_TS_AngleX,
            d->EB_TS_ToleranceX,
            d->EB_TS_CounterX,
            d->EB_TS_AlarmCounterX,
            d->CB_TS_IntensityX,
            d->L_TS_OBjectAngleX,
            d->Label4,
            d->Label6,
            d->Label9,
            d->Label10};
}

QComboBox* OutputList(TDlg_PrgCluster* d, int k)
{
    QComboBox* const outs[4] = {d->CB_TS_Out1_Funktion, d->CB_TS_Out2_Funktion, d->CB_TS_Out3_Funktion,
                                d->CB_TS_Out4_Funktion};
    return outs[k];
}

}  // namespace

void SetClusterEditRanges(TDlg_PrgCluster* d)
{
    SetRange(d->EB_TS_BackAngle, -327.67, 327.67);
    SetRange(d->EB_TS_ObjectAngle, -10000, 10000);
    SetRange(d->EB_TS_Angle, -327.67, 327.67);
    SetRange(d->EB_TS_Tolerance, 0, 327.67);
    SetRange(d->EB_TS_AlarmCounter, 0, 200000);
    SetRange(d->EB_TS_ObjectAngleX, -10000, 10000);
    SetRange(d->EB_TS_AngleX, -327.67, 327.67);
    SetRange(d->EB_TS_ToleranceX, 0, 327.67);
    SetRange(d->EB_TS_AlarmCounterX, 0, 200000);
}

void ShowClusterRecords(TDlg_PrgCluster* d, const FunctionRecord* records)
{
    const FunctionRecord& base = records[0];
    ShowToolName(d->EB_TS_ToolName, base.ToolName, d->NameBefore);
    d->CB_TS_Mode->setCurrentIndex(CodeIndex(d->CB_TS_Mode, base.Mode));
    d->CB_TS_BackMode->setCurrentIndex(CodeIndex(d->CB_TS_BackMode, base.BackMode));
    d->CHB_TS_BackModeKO->setChecked(base.BackModeKO == 1);
    d->EB_TS_BackAngle->SetValue(base.Mode == kModeUnscaledReturn ? double(base.BackAngle)
                                                                  : HundredthsToDouble(base.BackAngle));
    for (int k = 0; k < 4; ++k)
        OutputList(d, k)->setCurrentIndex(CodeIndex(OutputList(d, k), OutFunktion(base, k + 1)));
    for (int position : {1, 2}) {
        const FunctionRecord& r = records[position];
        const Side s = SideOf(d, position);
        s.object->SetValue(HundredthsToDouble(r.ObjectAngle));
        s.angle->SetValue(HundredthsToDouble(r.TeachAngle));
        s.tolerance->SetValue(HundredthsToDouble(r.Tolerance));
        s.intensity->setCurrentIndex(CodeIndex(s.intensity, r.Intensity));
        s.counter->SetValue(r.Counter);
        s.alarm->SetValue(r.AlarmCounter);
    }
}

void StartClusterRecords(FunctionRecord records[4])
{
    if (EditFunctionNumber == -1) {
        for (int k = 0; k < kEditBufferRecords; ++k) InitFunctionRecord(CurrentImage.Header, records[k]);
    } else {
        std::memcpy(records, EditBuffer, sizeof EditBuffer);
    }
}

std::vector<NumericField> ClusterNumericFields(TDlg_PrgCluster* d)
{
    std::vector<NumericField> fields = {{d->EB_TS_BackAngle, LabelCaption(d->L_BackAngle)}};
    for (int position : {1, 2}) {
        const Side s = SideOf(d, position);
        const QString row = LabelCaption(position == 1 ? d->Label1 : d->Label19) + QStringLiteral(": ");
        fields.push_back({s.object, row + LabelCaption(s.objectLabel)});
        fields.push_back({s.angle, row + LabelCaption(s.angleLabel)});
        fields.push_back({s.tolerance, row + LabelCaption(s.toleranceLabel)});
        fields.push_back({s.counter, row + LabelCaption(s.counterLabel)});
        fields.push_back({s.alarm, row + LabelCaption(s.alarmLabel)});
    }
    return fields;
}

bool ReadClusterRecords(TDlg_PrgCluster* d, FunctionRecord records[4], FieldProblem* problem)
{
    // Every numeric field first: a text that is no number leaves the records as they were.
    const FieldProblem found = FirstFieldWithoutNumber(ClusterNumericFields(d));
    int32_t counts[3][2] = {};
    for (int position : {1, 2}) {
        const Side s = SideOf(d, position);
        if (found || !ReadWholeNumber(s.counter->text(), counts[position][0]) ||
            !ReadWholeNumber(s.alarm->text(), counts[position][1])) {
            if (problem) *problem = found;
            return false;
        }
    }

    // The base row goes into all four records; a list without a selection keeps the code
    // that the records being edited hold.
    const FunctionRecord& shown = EditBuffer[0];
    FunctionRecord& base = records[0];
    base.Used = 1;
    ReadToolName(d->EB_TS_ToolName, shown.ToolName, base.ToolName);
    base.Mode = ListCode(d->CB_TS_Mode, shown.Mode);
    base.BackMode = ListCode(d->CB_TS_BackMode, shown.BackMode);
    // The return angle in the unit it is shown in.
    const double backAngle = d->EB_TS_BackAngle->GetValue();
    base.BackAngle = base.Mode == kModeUnscaledReturn ? int32_t(std::trunc(backAngle)) : DoubleToHundredths(backAngle);
    base.BackModeKO = d->CHB_TS_BackModeKO->isChecked() ? 1 : base.BackMode;
    for (int k = 0; k < 4; ++k) OutFunktion(base, k + 1) = ListCode(OutputList(d, k), OutFunktion(shown, k + 1));
    base.Flags = FLAG_CLUSTER_MEMBER;
    for (int k = 1; k < kEditBufferRecords; ++k) {
        FunctionRecord& r = records[k];
        r.Used = 1;
        std::memcpy(r.ToolName, base.ToolName, sizeof r.ToolName);
        r.Mode = base.Mode;
        r.BackMode = base.BackMode;
        r.BackAngle = base.BackAngle;
        r.BackModeKO = base.BackModeKO;
        for (int n = 1; n <= 4; ++n) OutFunktion(r, n) = OutFunktion(base, n);
    }
    records[1].Flags = FLAG_CLUSTER_MEMBER | FLAG_CLUSTER_RIGHT;
    records[2].Flags = FLAG_CLUSTER_MEMBER | FLAG_CLUSTER_LEFT;
    records[3].Flags = FLAG_CLUSTER_MEMBER | FLAG_CLUSTER_RIGHT | FLAG_CLUSTER_LEFT;

    for (int position : {1, 2}) {
        FunctionRecord& r = records[position];
        const Side s = SideOf(d, position);
        r.ObjectAngle = DoubleToHundredths(s.object->GetValue());
        r.TeachAngle = DoubleToHundredths(s.angle->GetValue());
        r.Tolerance = DoubleToHundredths(s.tolerance->GetValue());
        r.Intensity = ListCode(s.intensity, EditBuffer[position].Intensity);
        r.Counter = counts[position][0];
        r.AlarmCounter = counts[position][1];
    }
    return true;
}

int32_t HighestClusterBase() { return (FamilyFlag40 ? 64 : FUNCTION_RECORD_COUNT) - 4; }

bool IsClusterBase(int32_t number) { return number >= 0 && number % 4 == 0 && number <= HighestClusterBase(); }

namespace {
// A number text: false when it is no cluster base (`number` -1 unless it held an integer).
bool ParseClusterBase(const QString& text, int32_t& number)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    number = ok ? value : -1;
    return ok && IsClusterBase(number);
}
}  // namespace

bool ReadClusterNumber(const TDlg_PrgCluster* d, int32_t& number)
{
    return ParseClusterBase(!d->EB_InitToolNr->isHidden() ? d->EB_InitToolNr->text() : d->CB_TS_ToolNr->currentText(),
                            number);
}

void ShowNoClusterBase()
{
    QString text = ToQString(SectionText(kErrNoClusterBase, u"ERR_HOST", 80));
    text.replace(QStringLiteral("%s"), QString::number(HighestClusterBase()));
    GetPrompts().MessageBox(MsgKind::Error, u"", text.toStdU16String(), MsgButtons::Ok);
}

void EnableClusterButtons(TDlg_PrgCluster* d, int32_t number)
{
    const bool device = CurrentDataPath.SourceKind == SOURCE_DEVICE;
    for (QPushButton* b : {d->BN_Start, d->BN_Start_R, d->BN_Start_L}) b->setEnabled(device);
    // -1: the number the dialog opened with (or what was typed over it), also after another
    // base was picked in the list.
    const bool isBase = number == -1 ? ParseClusterBase(d->EB_InitToolNr->text(), number) : IsClusterBase(number);
    // Cluster 0 can always be taught from the device; another cluster only while function 0 is
    // a cluster and the device permits it; a number that is no base has nowhere to send the
    // taught angles.
    bool teach = false;
    if (isBase && number == 0)
        teach = device;
    else if (isBase)
        teach = device && IsFirstFunctionCluster() && RLTeachReady != 0;
    for (QPushButton* b : {d->BN_Teach, d->BN_Teach_R, d->BN_Teach_L}) b->setEnabled(teach);
}

void TDlg_PrgCluster::CB_TS_ModeChange()
{
    const int index = CB_TS_Mode->currentIndex();
    if (index == LastClusterModeIndex) return;
    // Without a mode there is no return mode to choose.
    CB_TS_BackMode->setEnabled(index == 0 || index == 1);
    L_BackMode->setEnabled(CB_TS_BackMode->isEnabled());
    CB_TS_BackModeChange();
    LastClusterModeIndex = index;
    if (FamilyFlag40) {
        for (QWidget* w : {static_cast<QWidget*>(L_BackMode), static_cast<QWidget*>(CB_TS_BackMode),
                           static_cast<QWidget*>(CHB_TS_BackModeKO), static_cast<QWidget*>(L_BackAngle),
                           static_cast<QWidget*>(EB_TS_BackAngle)})
            w->setVisible(false);
    }
}

void TDlg_PrgCluster::CB_TS_BackModeChange()
{
    EB_TS_BackAngle->setEnabled(CB_TS_BackMode->isEnabled() && CB_TS_BackMode->currentIndex() == kReturnToAngle);
    L_BackAngle->setEnabled(EB_TS_BackAngle->isEnabled());
}

void TDlg_PrgCluster::EB_TS_ToleranceExit()
{
    // Yellow while the fast scanning mode is chosen in the settings, shown or not yet stored.
    const bool fast = Dlg_AdvancedOptions && Dlg_AdvancedOptions->RBG_ScanningMode->itemIndex() == 2;
    for (TExtendEdit* e : {EB_TS_Tolerance, EB_TS_ToleranceX}) {
        e->Range()->SetColor(fast ? clYellow : clWhite);
        e->InvalidateDisplay();
    }
}

void TDlg_PrgCluster::BN_ClearClick() { EB_TS_Counter->SetValue(0); }

void TDlg_PrgCluster::BN_ClearXClick() { EB_TS_CounterX->SetValue(0); }
