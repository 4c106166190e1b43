#pragma once
// TDlg_PrgCluster: the modal cluster editor. It edits one R/L cluster, the four function records
// from a base divisible by 4 (base, R, L and a copy of the base) that EditBuffer holds, with one
// row of controls for the base, the R and the L record; it starts and teaches the cluster or one
// side of it on the connected device, the taught angles coming back into the dialog, and stores
// the four records into CurrentImage when it closes accepted. One instance lives from start-up
// to the end of the program.
#include <QString>
#include <cstdint>

#include "config/ConfigImage.h"
#include "function/EditorDialog.h"
#include "function/EditorFields.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QResizeEvent;
class TExtendEdit;

// The mode-list index for which the mode step ran last; -1 after creation.
extern int32_t LastClusterModeIndex;

class TDlg_PrgCluster : public TEditorDialog {
    Q_OBJECT
public:
    explicit TDlg_PrgCluster(QWidget* owner = nullptr);
    ~TDlg_PrgCluster() override;

    // ---- the form ----
    // The base record (position 0) and the cluster's number.
    QFrame* PN_FuncDef;
    QLabel* Label2;
    QLabel* L_Number;
    QComboBox* CB_TS_ToolNr;
    QLineEdit* EB_InitToolNr;
    QLabel* Label24;
    QLineEdit* EB_TS_ToolName;
    QLabel* Label8;
    QComboBox* CB_TS_Mode;
    QLabel* L_BackMode;
    QComboBox* CB_TS_BackMode;
    QCheckBox* CHB_TS_BackModeKO;
    QLabel* L_BackAngle;
    TExtendEdit* EB_TS_BackAngle;
    QPushButton* BN_Start;
    QPushButton* BN_Teach;
    // The R record (position 1).
    QFrame* Panel2;
    QLabel* Label1;
    QLabel* L_TS_ObjectAngle;
    TExtendEdit* EB_TS_ObjectAngle;
    QLabel* Label11;
    TExtendEdit* EB_TS_Angle;
    QLabel* Label12;
    TExtendEdit* EB_TS_Tolerance;
    QLabel* Label13;
    QComboBox* CB_TS_Intensity;
    QLabel* Label14;
    TExtendEdit* EB_TS_Counter;
    QPushButton* BN_Clear;
    QLabel* Label25;
    TExtendEdit* EB_TS_AlarmCounter;
    QPushButton* BN_Start_R;
    QPushButton* BN_Teach_R;
    // The L record (position 2).
    QFrame* Panel3;
    QLabel* Label19;
    QLabel* L_TS_OBjectAngleX;
    TExtendEdit* EB_TS_ObjectAngleX;
    QLabel* Label4;
    TExtendEdit* EB_TS_AngleX;
    QLabel* Label6;
    TExtendEdit* EB_TS_ToleranceX;
    QLabel* Label7;
    QComboBox* CB_TS_IntensityX;
    QLabel* Label9;
    TExtendEdit* EB_TS_CounterX;
    QPushButton* BN_ClearX;
    QLabel* Label10;
    TExtendEdit* EB_TS_AlarmCounterX;
    QPushButton* BN_Start_L;
    QPushButton* BN_Teach_L;
    // The base record's output functions.
    QFrame* P_OutputSettings;
    QLabel* Label5;
    QLabel* Label15;
    QLabel* Label16;
    QLabel* Label17;
    QLabel* Label18;
    QComboBox* CB_TS_Out1_Funktion;
    QComboBox* CB_TS_Out2_Funktion;
    QComboBox* CB_TS_Out3_Funktion;
    QComboBox* CB_TS_Out4_Funktion;
    QPushButton* BN_Close;
    QPushButton* BN_Cancel;
    QPushButton* BN_SetDefault;
    // StatusBar1: the editor frame's own bar.

    // ---- event handlers ----
    void FormCreate();
    void FormActivate() override;
    void CB_TS_ToolNrChange();
    // The close query for a modal result; returns CanClose.
    bool FormCloseQuery(int modalResult) override;
    void BN_SetDefaultClick();

    // The controls that follow each other.
    void CB_TS_ModeChange();
    void CB_TS_BackModeChange();
    void EB_TS_ToleranceExit();
    void BN_ClearClick();
    void BN_ClearXClick();

    // Commands on the device.
    void BN_StartClick();
    void BN_TeachClick();
    void BN_Start_RClick();
    void BN_Teach_RClick();
    void BN_Start_LClick();
    void BN_Teach_LClick();

    // The name text last shown or accepted (typing beyond 12 characters is refused).
    QString NameBefore;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void BindEvents();
    // Reads the dialog for a command; false (after the message) when a count is no number.
    bool ReadForCommand(FunctionRecord records[4]);
    void QueueWholeCluster(uint8_t subCommand);
    void QueueSide(int position, uint8_t subCommand);
};

extern TDlg_PrgCluster* Dlg_PrgCluster;

// ---- the records and the controls ----
// The ranges of the nine numeric edits in force while the dialog is shown.
void SetClusterEditRanges(TDlg_PrgCluster* dialog);
// Shows records 0 (base row), 1 (R row) and 2 (L row) in the controls; sets values only.
void ShowClusterRecords(TDlg_PrgCluster* dialog, const FunctionRecord* records);
// The records a read of the dialog starts from: EditBuffer for a cluster being changed, the
// defaults of CurrentImage's header for a new one.
void StartClusterRecords(FunctionRecord records[4]);
// Writes what the dialog shows into `records` (four, filled by StartClusterRecords or a copy of
// them): the shown fields, the base row's fields into all four, used 1 and the flags 2, 6, 10
// and 14; every other field keeps its value. False, with `problem` the field and `records`
// unchanged, when a numeric field holds a text that is no number (for a counter or an alarm
// level, no whole number; an emptied field is none).
bool ReadClusterRecords(TDlg_PrgCluster* dialog, FunctionRecord records[4], FieldProblem* problem = nullptr);
// The numeric fields of the editor, each with the caption that names it in a message (a row's
// fields with the row's title).
std::vector<NumericField> ClusterNumericFields(TDlg_PrgCluster* dialog);

// ---- the cluster number ----
// The highest base a cluster may stand at: the function limit (512, or 64 in the 64-function
// variant) less 4.
int32_t HighestClusterBase();
// Whether `number` is a cluster base: a multiple of 4 from 0 to HighestClusterBase().
bool IsClusterBase(int32_t number);
// The number the dialog shows: EB_InitToolNr while it is not hidden, else the list's text.
// False when that text is no cluster base (`number` is then -1 unless the text held an integer).
bool ReadClusterNumber(const TDlg_PrgCluster* dialog, int32_t& number);
// The message for a number that is no cluster base (it names the highest base).
void ShowNoClusterBase();

// ---- the command buttons ----
// Enables the Start buttons by the data source and the Teach buttons by the number (-1: the
// text of EB_InitToolNr), function record 0 and the device's teach permission.
void EnableClusterButtons(TDlg_PrgCluster* dialog, int32_t number);
