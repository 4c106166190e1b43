#pragma once
// TDlg_PrgFunction: the modal function editor. It edits the first record of EditBuffer (the
// function EditFunctionNumber, or a new one when that is -1), lays itself out by the function's
// mode, starts, teaches and stops it on the connected device, and stores it into CurrentImage
// when it closes accepted. One instance lives from start-up to the end of the program.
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

// The number the dialog offered at its last activation: the lowest free number for a new
// function, else the edited function's own. -1 when no number was free.
extern int32_t EditorStartNumber;
// The mode-list index whose layout was applied last; -1 none.
extern int32_t LastModeIndex;

class TDlg_PrgFunction : public TEditorDialog {
    Q_OBJECT
public:
    explicit TDlg_PrgFunction(QWidget* owner = nullptr);
    ~TDlg_PrgFunction() override;

    // ---- the form ----
    QFrame* PN_FuncDef;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* L_Number;
    QComboBox* CB_TS_ToolNr;
    QLineEdit* EB_InitToolNr;
    QLabel* Label24;
    QLineEdit* EB_TS_ToolName;
    QLabel* Label14;
    TExtendEdit* EB_TS_Counter;
    QPushButton* BN_Clear;
    QLabel* Label25;
    TExtendEdit* EB_TS_AlarmCounter;
    QLabel* Label9;
    QComboBox* CB_TS_NextFunction;
    QLabel* Label6;
    QComboBox* CB_TS_NextFunctionKO;
    QLabel* Label8;
    QComboBox* CB_TS_Mode;
    QLabel* L_BackMode;
    QComboBox* CB_TS_BackMode;
    QCheckBox* CHB_TS_BackModeKO;
    QLabel* L_BackAngle;
    TExtendEdit* EB_TS_BackAngle;
    QLabel* L_TS_ObjectAngle;
    TExtendEdit* EB_TS_ObjectAngle;
    QLabel* L_TS_Angle;
    TExtendEdit* EB_TS_Angle;
    QLabel* L_TS_Tolerance;
    TExtendEdit* EB_TS_Tolerance;
    QLabel* Label13;
    QComboBox* CB_TS_Intensity;
    QPushButton* BN_Start;
    QPushButton* BN_Stop;
    QPushButton* BN_Teach;
    QFrame* P_OutputSettings;
    QLabel* Label5;
    QCheckBox* CHB_TS_KO_Latch;
    QLabel* Label15;
    QLabel* Label16;
    QLabel* Label17;
    QLabel* Label18;
    QComboBox* CB_TS_Out1_Funktion;
    QComboBox* CB_TS_Out2_Funktion;
    QComboBox* CB_TS_Out3_Funktion;
    QComboBox* CB_TS_Out4_Funktion;
    QFrame* P_Area;
    QLabel* Label7;
    QComboBox* CB_TS_AreaRel;
    QLabel* L_TS_Area_1a;
    QLabel* L_TS_Area_1b;
    QLabel* Label30;
    QLabel* Label31;
    TExtendEdit* EB_TS_Area_1a;
    TExtendEdit* EB_TS_Area_1b;
    TExtendEdit* EB_TS_Area_2a;
    TExtendEdit* EB_TS_Area_2b;
    QPushButton* BN_Area;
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

    // Layout by mode.
    void CB_TS_ModeChange();
    void CB_TS_BackModeChange();
    void EB_TS_ToleranceExit();

    // Commands.
    void BN_StartClick();
    void BN_TeachClick();
    void BN_StopClick();
    void BN_ClearClick();
    void BN_SetDefaultClick();
    void BN_AreaClick();

    // The number chosen in the dialog: EB_InitToolNr while it shows, else the list's pick;
    // -1 when there is none.
    int32_t ChosenNumber() const;
    // The mode code the dialog shows: the list's, or the stored code the list does not offer.
    int32_t ShownModeCode() const;

    // A mode code that the mode list does not offer, kept from the shown record until the user
    // picks a mode; -1 while the list shows the mode.
    int32_t UnlistedModeCode = -1;
    // The name text last shown or accepted (typing beyond 12 characters is refused).
    QString NameBefore;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void BindEvents();
    bool layoutMade_ = false;
};

extern TDlg_PrgFunction* Dlg_PrgFunction;

// The record and the controls (the shown mode decides the scaling).
void SetFunctionEditRanges(TDlg_PrgFunction* dialog);
void ShowFunctionRecord(TDlg_PrgFunction* dialog, FunctionRecord record, QComboBox* nextList, QComboBox* koList);
// Writes the controls into `record` over its contents. False, with `problem` the field, when a
// numeric field holds a text that is no number (for the counter and the alarm level, no whole
// number; an emptied field is none); the record is then unchanged.
bool ReadFunctionRecord(TDlg_PrgFunction* dialog, FunctionRecord& record, FieldProblem* problem = nullptr);
void SetModeLabels(TDlg_PrgFunction* dialog, int32_t code);
// The numeric fields of the editor, each with the caption that names it in a message.
std::vector<NumericField> FunctionNumericFields(TDlg_PrgFunction* dialog);
