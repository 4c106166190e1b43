#pragma once
// TDlg_Program: the settings dialog. Its pages map onto the configuration header (and, on the
// small model, onto the first four function records); its controls are the working copy of
// those values while it is open. It also holds the function list with its commands and the
// setup page.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "config/ConfigImage.h"
#include "texts/Prompts.h"
#include "texts/StatusPanels.h"

class QCheckBox;
class QCloseEvent;
class QEventLoop;
class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TDlg_AdvancedOptions;
class TSetupWizard;
class TExtendEdit;
class TPanel;
class TRadioGroup;
class TStatusBar;

// Page indexes of PGC_Settings.
enum : int {
    PAGE_TOOL_SETTINGS = 0,
    PAGE_GLOBAL_SETTINGS = 1,
    PAGE_OUTPUT_SETTINGS = 2,
    PAGE_INPUT_SETTINGS = 3,
    PAGE_FIELDBUS = 4,
    PAGE_DEFAULT_SETTINGS = 5,
    PAGE_SETUP = 6,
    PAGE_FULL_EXTENSIONS = 7,
    PAGE_CUSTOM_SETTINGS = 8,
    PAGE_COUNT = 9,
};

// What the settings dialog needs of the editors and wizards that it opens or resets. Each of
// them installs its entries when it is created; an empty entry means that form is not there.
struct TProgramDialogServices {
    // The function editor (it stores into CurrentImage and sets EditorStoredFlag); New and
    // Change show it through ShowFunctionEditor, which runs its activation and then its modal
    // showing.
    QDialog* FunctionEditor = nullptr;
    TStatusBar* FunctionEditorStatusBar = nullptr;
    std::function<int()> ShowFunctionEditor;
    // The cluster editor, likewise.
    QDialog* ClusterEditor = nullptr;
    TStatusBar* ClusterEditorStatusBar = nullptr;
    std::function<int()> ShowClusterEditor;
    // The print-out of the configuration (both documents) on the printer the print dialog chose;
    // it reads the dialogs' controls and PrintImage. Empty until the print-out is installed.
    std::function<void(QPrinter&)> PrintConfiguration;
    // The three setup wizards' resets (1 tool mode 1, 1 tool mode 2, 3 tools).
    std::function<void()> ResetSetupM1;
    std::function<void()> ResetSetupM2;
    std::function<void()> ResetSetup3Tool;
    // The setup wizards by the Setup page's method: one tool method 1, method 2, three tools.
    std::array<TSetupWizard*, 3> SetupWizards{};
};
extern TProgramDialogServices ProgramDialogServices;

class TDlg_Program : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_Program(QWidget* owner = nullptr);
    ~TDlg_Program() override;

    // Runs the activation and shows the dialog modally; the code that shows the dialog calls this.
    int ShowModal();
    // Every close runs through the close query, which may keep the dialog open.
    void done(int result) override;

    // Buttons of commands that this program does not carry yet (their handlers come with the
    // function-list commands and the editors): kept disabled whatever the enabling rules say,
    // so that nothing on the form pretends to work.
    QList<QPushButton*> UnbuiltCommandButtons;
    void KeepUnbuiltCommandsDisabled();

    // The support mode's level: the custom settings page is there only at level 2.
    void ApplyServiceLevel(int32_t level);

    // ---- the form ----
    QTabWidget* PGC_Settings;
    QWidget* TS_ToolSettings;
    QWidget* TS_GlobalSettings;
    QWidget* TS_OutputSettings;
    QWidget* TS_InputSettings;
    QWidget* TS_Fieldbus;
    QWidget* TS_DefaultSettings;
    QWidget* TS_Setup;
    QWidget* TS_FullExtensions;
    QWidget* TS_CustomSettings;
    QFrame* Bevel1;

    // Page 0.
    QTableWidget* STG_FuncTab;
    QPushButton* BN_Teach;
    QPushButton* BN_Start;
    QPushButton* BN_Stop;
    QPushButton* BN_ClearCounters;
    QGroupBox* GB_Globals;
    QLabel* L_TS_Scanner;
    QLabel* L_IO_Module;
    QLabel* L_ToolAnz;
    QLabel* L_TS_RL_Block;
    QPushButton* BN_Delete;
    QPushButton* BN_New;
    QPushButton* BN_New_RL;
    QPushButton* BN_Change;
    TPanel* PN_TS_Basic;
    QComboBox* CB_TS_Mode;
    QCheckBox* CHB_TS_RL_Mode;
    TRadioGroup* RBG_BasicInput;
    QLabel* L_R_FuncBasic;
    QLabel* L_L_FuncBasic;
    TExtendEdit* EB_TS_Counter;
    TExtendEdit* EB_TS_AlarmCounter;
    TExtendEdit* EB_TS_ObjectAngle;
    TExtendEdit* EB_TS_Angle;
    TExtendEdit* EB_TS_Tolerance;
    QComboBox* CB_TS_Intensity;
    TExtendEdit* EB_TS_CounterX;
    TExtendEdit* EB_TS_AlarmCounterX;
    TExtendEdit* EB_TS_ObjectAngleX;
    TExtendEdit* EB_TS_AngleX;
    TExtendEdit* EB_TS_ToleranceX;
    QComboBox* CB_TS_IntensityX;
    TPanel* P_TS_BASIC_RL;
    QPushButton* BN_Start_R;
    QPushButton* BN_Teach_R;
    QPushButton* BN_Start_L;
    QPushButton* BN_Teach_L;
    QPushButton* BN_Clear;
    QPushButton* BN_ClearX;

    // Page 1.
    QComboBox* CB_GS_Scanner;
    QLabel* L_ScanUnit;
    TRadioGroup* RBG_GS_RotDir;
    TRadioGroup* RBG_GS_PowerOnMove;
    TRadioGroup* RBG_GS_ReturnTrvMon;
    QPushButton* BN_GS_AdvancedSettings;
    QPushButton* BN_Test;

    // Page 2.
    TRadioGroup* RBG_GS_Out1;
    TRadioGroup* RBG_GS_Out2;
    TRadioGroup* RBG_GS_Out3;
    TRadioGroup* RBG_GS_Out4;
    TRadioGroup* RBG_GS_SignalMode;
    TRadioGroup* RBG_GS_OutPulseTime;
    TExtendEdit* EB_GS_OutputsTime;
    TRadioGroup* RBG_TS_AlarmOut;

    // Page 3.
    TRadioGroup* RBG_InFunc1;
    TRadioGroup* RBG_InFunc3;
    QPushButton* BN_SetDefault;

    // Page 4.
    TRadioGroup* RBG_Fieldbus;
    TPanel* P_PB_Options;
    QLabel* L_ProfibusAddress;
    TExtendEdit* EB_GS_ProfibusAddr;
    QLabel* L_PN_NameOfStation;
    TRadioGroup* RBG_GS_PB_Format;
    TRadioGroup* RBG_GS_PB_EnableNegVals;
    TRadioGroup* RBG_GS_PB_ValRange;
    QComboBox* CB_PB_Protocol;
    QLabel* L_PB_UserData;
    QComboBox* CB_PB_UserData;
    QComboBox* CB_PB_BankShifting;
    TPanel* P_Devicenet_Options;
    TExtendEdit* EB_GS_MacId;
    QComboBox* CB_GS_DN_Baudrate;
    TRadioGroup* RBG_GS_DN_Protocol;
    TRadioGroup* RBG_GS_DN_Format;

    // Page 5.
    QComboBox* CB_DS_Mode;
    QLabel* L_DS_BackMode;
    QComboBox* CB_DS_BackMode;
    QLabel* L_DS_BackAngle;
    TExtendEdit* EB_DS_BackAngle;
    TExtendEdit* EB_DS_DefaultAngle;
    TExtendEdit* EB_DS_DefaultTolerance;
    QComboBox* CB_DS_DefaultIntensity;
    TPanel* P_DS_OutputSettings;
    QComboBox* CB_DS_Out1_Funktion;
    QComboBox* CB_DS_Out2_Funktion;
    QComboBox* CB_DS_Out3_Funktion;
    QComboBox* CB_DS_Out4_Funktion;
    TPanel* P_DS_Area;
    QComboBox* CB_DS_AreaRel;
    TExtendEdit* EB_DS_Area_1a;
    TExtendEdit* EB_DS_Area_1b;
    TExtendEdit* EB_DS_Area_2a;
    TExtendEdit* EB_DS_Area_2b;

    // Page 6.
    TRadioGroup* RBG_SetUp;
    TPanel* PN_SU_Teach;
    TRadioGroup* RBG_SU_SelectMode;
    QPushButton* BN_SU_Activate;
    TExtendEdit* EB_VertDistance;
    TExtendEdit* EB_RefAngle90;
    TExtendEdit* EB_RefToolLength;
    QPushButton* BN_TestScan;
    QLabel* L_ScanObjAngle;
    QLabel* L_ScanToolLength;

    // Page 7.
    TExtendEdit* EB_ParNumber;
    TExtendEdit* EB_ParValue;
    QPushButton* BN_Write;
    QPushButton* BN_Read;

    // Page 8.
    TExtendEdit* EB_CS_DIP_Tolerance_1;
    TExtendEdit* EB_CS_DIP_Tolerance_2;
    TExtendEdit* EB_CS_DIP_Tolerance_3;
    TExtendEdit* EB_CS_DIP_Tolerance_4;
    TRadioGroup* RBG_CS_RelaySwitch;

    // Bottom row.
    QPushButton* BN_Print;
    QPushButton* BN_Save;
    QPushButton* BN_SaveAs;
    QPushButton* BN_ManualMode;
    QPushButton* BN_Close;
    TStatusBar* StatusBar1;

    // ---- event handlers ----
    void FormCreate();
    void FormActivate();
    void BN_NewClick();
    void BN_New_RLClick();
    void BN_ChangeClick();
    void BN_DeleteClick();
    void STG_FuncTabClick();
    void BN_PrintClick();
    void BN_SaveClick();
    void BN_SaveAsClick();
    void PGC_SettingsChange();
    void BN_ManualModeClick();
    void CB_GS_ScannerChange();
    void CB_DS_ModeChange();
    void CB_DS_BackModeChange();
    // The close query of every close request (`modalResult` 1 the Close button, 2 the close
    // box); true when the dialog may close.
    bool FormCloseQuery(int modalResult);
    // The modal result of the close request being asked about; 0 outside a close query.
    int ModalResult = 0;

    // Brings a page to the front from code (no page-change handler runs).
    void ShowPage(int index);
    // "QZ-Config / Settings" and where the configuration comes from.
    void ShowCaption();
    void BN_StartClick();
    void BN_TeachClick();
    void BN_StopClick();
    void BN_Start_RClick();
    void BN_Teach_RClick();
    void BN_Start_LClick();
    void BN_Teach_LClick();
    void BN_ClearClick();
    void BN_ClearXClick();
    void BN_ClearCountersClick();
    void BN_GS_AdvancedSettingsClick();
    void RBG_FieldbusClick();
    void CHB_TS_RL_ModeClick();
    void RBG_SetUpClick();
    void BN_TestScanClick();
    void BN_SU_ActivateClick();
    void CB_PB_ProtocolChange();
    void StatusBar1Resize();

    // The measured angle of a test scan (hundredths of a degree) into the setup page.
    void ShowTestScanResult(int32_t objectAngle);

    // What the form showed when an image was last loaded into it: the header (and the small
    // model's first four records) as loaded, and what the form gave back for them right then.
    // Storing the form writes a setting only when its controls give back something else now,
    // that is when the user changed it; every other setting keeps its loaded value, even one
    // that its control cannot show as it is.
    struct TLoadedForm {
        bool Valid = false;
        ConfigHeader Header{};
        ConfigHeader Taken{};
        FunctionRecord Records[4]{};
        FunctionRecord TakenRecords[4]{};
    };
    TLoadedForm Loaded;

    StatusPanelWidths SavedPanelWidths{};
    int32_t SavedStatusBarWidth = 0;

protected:
    // The dialog has no cancel button: Escape does not close it.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QEventLoop* modalLoop_ = nullptr;
    bool closeQueryRunning_ = false;
    // After an editor stored: the list refilled, the stored row selected, the buttons set.
    void ShowStoredFunction();
    // The user chose a row of the function list.
    void FuncTabSelected();
    void BuildToolPage();
    void BuildGlobalPage();
    void BuildOutputPage();
    void BuildInputPage();
    void BuildFieldbusPage();
    void BuildDefaultPage();
    void BuildSetupPage();
    void BuildExtensionPages();
    void BuildBottomRow();
    void BindEvents();
};

extern TDlg_Program* Dlg_Program;

// Saving from the settings dialog.
// CurrentImage differs from SavedImage; the scanner type of the two headers differs.
bool ImageChanged();
bool ScannerTypeChanged();
// Whether the scanner of a header code is a linear head (the user sets count as not linear).
bool HeaderScannerIsLinear(int32_t code);
// The question before a device save that changes the scanner type, naming the scanner chosen.
MsgResult ConfirmScannerChange(TDlg_Program* dialog);
// Asks it and handles the answer as every save path does: No shows the global page, any other
// answer asks for a reset after the next device save; true only for Yes.
bool ScannerChangeConfirmed(TDlg_Program* dialog);
// After a device save: whether the setup geometry is read back, and the read-back (the vertical
// distance, 0 after a failure, which it has shown, with SaveErrorInfo's code set).
bool SetupGeometryToReadBack();
int32_t ReadBackSetupGeometry();
// The close query's two routines: 1 go on (close, or switch to manual mode), 0 stay.
int AskSaveOnClose(TDlg_Program* dialog);
int AskSaveNewFile(TDlg_Program* dialog);

// Header (and, on the small model, function records) between the image and the form.
void CopyImageToForm(TDlg_Program* dialog);
void CopyFormToImage(TDlg_Program* dialog, ConfigImage* record);
int IsHeaderChanged(TDlg_Program* dialog);
// One row of the small model's basic panel (0 the R row, 1 the L row) into a record: counter and
// alarm level (cut to whole numbers), object angle, teach angle and tolerance (hundredths),
// intensity.
void TakeBasicPanelRow(TDlg_Program* dialog, int row, FunctionRecord& record);
void ShowSetupGeometry(TDlg_Program* dialog);
void SetProgramEditRanges(TDlg_Program* dialog);
// The setting of the header table named `name` was shown again from CurrentImage: what the form
// now shows for it counts as loaded.
void NoteShownSetting(TDlg_Program* dialog, const char* name);

// The list buttons by the list, the data source and the family.
void EnableListButtons(TDlg_Program* dialog);
// The selected row of the function list (an index into FunctionRows) and its function number;
// -1 when no listed row is selected.
int SelectedListRow(const TDlg_Program* dialog);
int SelectedFunctionNumber(const TDlg_Program* dialog);
// Place an editor over the settings dialog's client area and choose the status bar.
void PlaceFunctionEditor();
void PlaceClusterEditor();

// The setup page.
void ShowSetupMode(TDlg_Program* dialog);
void QueueSetupTeach(int32_t code);
void ClearSetupWizards();
void ShowBasicInputSetting(int32_t in1, int32_t in3, TDlg_Program* dialog);
