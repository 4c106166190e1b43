#pragma once
// TDlg_ManualX: the manual-mode window. The technician drives the device by hand from it
// (single scan, go to a position, stop, KO reset, start and teach of stored functions,
// jogging) and watches its live state (online lamp, OK/KO, outputs, inputs, switches, angles).
// It is shown modally in place of the main window or of the settings dialog; while it is in
// front there is no status bar and the main loop's status events reach its own panels.
#include <QDialog>
#include <QPushButton>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class TExtendEdit;
class TImage;
class TPanel;
class TRoundLed;
class TDlg_ManualX;
struct DeviceStatusRecord;

// A step button: reports mouse presses and releases of any mouse button (never those of the
// Space key) and every key press, auto-repeats included. At a release the click comes first,
// then the release, as the jog handlers expect. Keys never click it: neither Space nor Enter
// (whatever modifiers are held) nor the caption's accelerator, which only takes the focus to it.
class TStepButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    TDlg_ManualX* Handlers = nullptr;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// Page indexes of PGC_ManualX.
enum : int {
    MANUAL_PAGE_DATASET = 0,
    MANUAL_PAGE_SINGLE = 1,
    MANUAL_PAGE_TRACE = 2,
    MANUAL_PAGE_PROFIBUS = 3,
    MANUAL_PAGE_DEVICENET = 4,
    MANUAL_PAGE_ERRORBUF = 5,
};

class TDlg_ManualX : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_ManualX(QWidget* owner = nullptr);
    ~TDlg_ManualX() override;

    // ---- pages ----
    QTabWidget* PGC_ManualX;
    QWidget* TS_DataSet;
    QWidget* TS_Single;
    QWidget* TS_Trace;
    QWidget* TS_Profibus;
    QWidget* TS_DeviceNet;
    QWidget* TS_ErrorBuf;

    // Monitoring page: the function list, its commands and the current function's settings.
    QTableWidget* STG_FuncTab;
    QPushButton* BN_START;
    QPushButton* BN_Teach;
    QPushButton* BN_Stop;
    TPanel* P_FunctionView;
    QLabel *L_ToolNr, *L_Name, *L_Mode, *L_BackMode, *L_NextFunction, *L_NextFunctionKO, *L_ObjectAngle,
        *L_CurrentAngle, *L_Tolerance, *L_Intensity, *L_Counter, *L_AlarmCounter, *L_Out0_Function, *L_Out1_Function,
        *L_Out2_Function, *L_Out3_Function, *L_Area_1a, *L_Area_1b, *L_Area_2a, *L_Area_2b;

    // Manual page: single scan, go to a position and jogging.
    QLabel* Label22;
    QComboBox* CB_TS_Mode;
    QLabel* L_TS_ObjectAngle;
    TExtendEdit* EB_TS_ObjectAngle;
    QLabel* Label24;
    TExtendEdit* EB_TS_Angle;
    QLabel* L_TS_Tolerance;
    TExtendEdit* EB_TS_Tolerance;
    QLabel* L_TS_Intensity;
    QComboBox* CB_TS_Intensity;
    QPushButton* BN_S_Start;
    QPushButton* BN_S_Teach;
    QPushButton* BN_M_Stop;
    QLabel* Label31;
    TExtendEdit* EB_Angle;
    QPushButton* BN_GoPos;
    QPushButton* BN_GoBack;
    QLabel* Label29;
    TExtendEdit* EB_StepSpeed;
    TStepButton* BN_StepPos;
    TStepButton* BN_StepNeg;
    TPanel* P_StepPos;
    TPanel* P_StepNeg;
    QPlainTextEdit* M_Test;
    QLabel* L_Full_Degrees_Current;
    QLabel* L_Full_Degrees_Stored;
    QLabel* L_Full_DegreesX;

    // Trace page.
    QTableWidget* STG_Trc_FuncTab;
    QPushButton* BN_Trc_Start;
    QPushButton* BN_Trc_Stop;
    QPushButton* BN_Trc_StartTrace;
    QPushButton* BN_Trc_StopTrace;
    QLabel* L_TraceInfo;
    QLabel* L_TrcTab;
    QPlainTextEdit* M_Trace;
    TPanel* P_Trc_FunctionView;
    QLabel *L_Trc_ToolNr, *L_Trc_Name, *L_Trc_Mode, *L_Trc_NextFunction, *L_Trc_NextFunctionKO, *L_Trc_ObjectAngle,
        *L_Trc_CurrentAngle, *L_Trc_Tolerance, *L_Trc_Intensity, *L_Trc_Counter, *L_Trc_AlarmCounter;

    // Profibus page: the format, the decoded values of both directions and the word grids.
    QLabel *Label26, *L_PB_Format, *Label23, *Label57, *L_PB_ParNrSts, *Label60, *L_PB_ParValSts, *Label64,
        *L_PB_MeasuredToolPos, *Label25, *Label66, *L_PB_ParNrCmd, *Label68, *L_PB_ParValCmd, *Label70,
        *L_PB_ScanningTolerance, *Label72, *L_PB_ToolPositionSetpoint;
    QTableWidget* STG_PB_In;
    QTableWidget* STG_PB_Out;

    // DeviceNet page: header line, produced data (upper half), consumed data (lower half); the
    // short and Okuma protocols' panels lie over the standard controls of their half.
    QLabel *L_MacIdL, *L_MacId, *L_DN_DataFormatL, *L_DN_Format, *L_DN_BaudrateL, *L_DN_BaudrateType, *L_DN_BaudrateVal,
        *Label50, *L_DN_24V_State;
    TRoundLed* RL_DN_RcvState;
    QLabel *Label49, *L_ProtocolP, *Label53, *L_ParNrSts, *L_ParNrStsH, *Label61, *L_ParValSts, *L_ParValStsH, *Label55,
        *L_MeasuredToolPos, *L_MeasuredToolPosH;
    QTableWidget* STG_DN_In;
    TPanel* P_DN_ShortProtP;
    QTableWidget* STG_DN_ShortProtP;
    TPanel* P_DN_OkumaProtP;
    QTableWidget* STG_DN_OkumaProtP;
    QLabel *Label51, *L_ProtocolC, *Label56, *L_ParNrCmd, *L_ParNrCmdH, *Label62, *L_ParValCmd, *L_ParValCmdH, *Label52,
        *L_ScanningTolerance, *L_ScanningToleranceH, *Label54, *L_ToolPositionSetpoint, *L_ToolPositionSetpointH;
    QTableWidget* STG_DN_Out;
    TPanel* P_DN_ShortProtC;
    QLabel *Label59, *L_DN_ToolNr, *L_DN_ToolNrH;
    QTableWidget* STG_DN_ShortProtC;
    TPanel* P_DN_OkumaProtC;
    QLabel *Label21, *L_DN_ToolNr3, *L_DN_ToolNr3H, *Label67, *L_ToolPositionSetpoint3, *L_ToolPositionSetpoint3H;
    QTableWidget* STG_DN_OkumaProtC;

    // Error-buffer page.
    QTableWidget* STG_ErrorBuf;
    QPushButton* BN_SaveErrBuf;
    QPushButton* BN_Clear_ErrBuf;

    // Status panel at the bottom (in place of a status bar).
    QWidget* Panel3;
    TImage* IMG_OnlineState;
    TPanel* P_OK;
    TPanel* P_KO;
    QPushButton* BN_KO_Reset;
    TPanel* P_KO_Reset;
    TRoundLed *RL_I0, *RL_I1, *RL_I2, *RL_I3, *RL_I4, *RL_I5, *RL_I6, *RL_I7, *RL_I8, *RL_I9, *RL_I10, *RL_I11, *RL_I12,
        *RL_I13;
    QLabel* L_Key;
    TRoundLed *RL_O0, *RL_O1, *RL_O2, *RL_O3;
    TPanel* PN_DIPSw;
    TPanel *PN_HexSw1, *PN_HexSw2, *PN_HexSw3;
    TPanel* P_Message;
    TPanel* P_ZeroPosition;
    TPanel* P_Scanning;
    TPanel* P_CurrentAngle;
    TPanel* P_StoredAngle;
    TPanel* P_Comp_QZ;
    TPanel* P_Comp_PC;
    TPanel* P_InpSlctFunc;
    QPushButton* BN_Diagnostic;
    QPushButton* BN_Program;
    QPushButton* BN_CalcPar;
    TPanel* P_CalcPar;

    // ---- handlers ----
    void FormCreate();
    void FormActivate();
    void FormClose();
    void CB_TS_ModeChange();
    void EB_TS_ToleranceExit();
    void PGC_ManualXChange();
    // With `fromClick` false: only the Teach button's enabling (activation, page change,
    // a change of the cluster teach permission).
    void STG_FuncTabClick(QObject* sender);
    void BN_S_StartClick();
    void BN_S_TeachClick();
    void BN_GoPosClick();
    void BN_GoBackClick();
    // The stop command; the Stop buttons of the settings dialog and the function editor call it.
    void BN_StopClick();
    void BN_M_StopClick();
    void BN_KO_ResetClick();
    void BN_STARTClick();
    void BN_TeachClick();
    void BN_Trc_StartClick();
    // Jogging: the sender is BN_StepPos or BN_StepNeg.
    void BN_StepPosMouseDown(QObject* sender);
    void BN_StepPosMouseUp(QObject* sender);
    void BN_StepPosClick(QObject* sender);
    // A key pressed on a step button: `shift` the modifiers held, `key` the key, `repeated` an
    // auto-repeated press.
    void BN_StepNegKeyDown(QObject* sender, Qt::KeyboardModifiers shift, int key, bool repeated);
    // A step has ended, however it ended: the marks over the buttons are hidden and both buttons
    // are back to the button face.
    void ShowStepEnded();

    // Trace log: choose the file and start; stop (also when the window closes).
    void BN_Trc_StartTraceClick();
    void BN_Trc_StopTraceClick();
    // A trace line could not be written: the trace stops and says so.
    void StopTraceAfterWriteError();
    // Error buffer: clear the device's buffer; save the shown buffer to a text file.
    void BN_Clear_ErrBufClick();
    void BN_SaveErrBufClick();
    // The service dump of the device's diagnostic recording into a text file.
    void BN_DiagnosticClick();
    // The support mode's level: BN_Diagnostic shows at level 1 only.
    void ShowServiceLevel(int32_t level);
    // Blanks the DeviceNet page.
    void ResetDeviceNetView();
    // True while the dump reads the device (the window takes no input then).
    bool DumpRunning() const { return dumpRunning_; }

    // Shows the trace log's state in L_TraceInfo.
    void ShowTraceInfo();
    // The hints of the angle and compatibility panels.
    void SetManualPanelHints();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildPages();
    void BuildProfibusPage();
    void BuildDeviceNetPage();
    void BuildStatusPanel();
    void Connect();
    // Starts a step in state `state` (1 mouse, 2 key or click); `trace` the line for M_Test.
    void StartStep(QObject* sender, int state, const char* tracePos, const char* traceNeg);
    void TraceLine(const char* line);

    // The showing ran the activation; the window's first activation after it need not.
    bool activatedByShow_ = false;
    // The window gave the focus to one of its file dialogs; its return is no new activation.
    bool leftForFileDialog_ = false;
    bool dumpRunning_ = false;
};

extern TDlg_ManualX* Dlg_ManualX;
