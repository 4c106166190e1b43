#pragma once
// What the three setup wizards share: the buttons, the instructions, the status bar, the
// drawing, Teach, the activation snapshot and the close query that decides whether the results
// go into the header of CurrentImage.
//
// The wizards change nothing until they close. Ok stores complete results; Cancel discards them
// without a question; the close box (and Escape) asks when complete results differ from the
// header; every way of closing warns when an input changed but a result is missing.
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <initializer_list>
#include <vector>

class QLabel;
class QPushButton;
class TExtendEdit;
class TPanel;
class TStatusBar;
class TSetupDrawing;

// Modal results of the wizards' buttons.
enum : int { SETUP_RESULT_OK = 1, SETUP_RESULT_CANCEL = 2 };

// Caption colours: blue names an input, green a result.
constexpr char kSetupInputColour[] = "#0000c0";
constexpr char kSetupResultColour[] = "#008000";

// The controls both one-tool wizards have; their places differ by method (TOneToolPlaces).
struct TOneToolControls {
    QLabel* Label2;  // the reference angle's caption
    QLabel* Label3;  // the vertical distance's caption
    QLabel* Label4;  // the reference tool length's caption
    QLabel* Label8;  // the tool length's caption
    TExtendEdit* EB_ToolLength1;
    TPanel* P_ObjAngle1;  // the taught angle
    QPushButton* BN_SU_Teach1;
};

// Where a one-tool wizard puts the controls it shares with the other (left, top, width, height).
struct TOneToolPlaces {
    int drawingKind;    // TSetupDrawing::Kind
    int drawingHeight;  // the drawing stands at 50, 50 and is 520 wide
    QRect vertCaption;  // Label3
    const char* vertColour;
    QRect angleCaption;      // Label2
    QRect refLengthCaption;  // Label4
    const char* refLengthColour;
    QRect toolCaption;    // Label8
    QPoint toolEdit;      // EB_ToolLength1
    QRect anglePanel;     // P_ObjAngle1
    QRect refAnglePanel;  // P_RefAngle90
    QRect teach;          // BN_SU_Teach1
    int32_t teachCode;    // the setup teach target of BN_SU_Teach1
    QPoint clear, calculate, close, cancel;
    QRect hint;
};

class TSetupWizard : public QDialog {
    Q_OBJECT
public:
    // Runs the activation and shows the wizard modally; the code that shows a wizard calls this.
    int ShowModal();
    // Calculate is offered (flag 0) or may run (flag 1): 1 when ready.
    virtual int CheckInputs(int flag) const = 0;
    // Empties the wizard: no taught angle, no results, Calculate disabled.
    virtual void Reset() = 0;
    // Calculate offered exactly when an angle is taught.
    void UpdateCalculateButton();

    // The activation: Calculate, the inputs from the header (method 1), the snapshot.
    void FormActivate();
    // Whether the wizard may close with this modal result; stores the results when it should.
    bool FormCloseQuery(int modalResult);

    bool ClosedByButton = false;

    TSetupDrawing* Image1;
    QLabel* L_Hint;
    QPushButton* BN_Clear;
    QPushButton* BN_Calculate;
    QPushButton* BN_Close;
    QPushButton* BN_Cancel;
    TStatusBar* StatusBar1;

protected:
    // The subclass places the drawing and the buttons.
    TSetupWizard(QWidget* owner, const char* name, int clientHeight);
    // Withdraws the wizard from the settings dialog's services.
    ~TSetupWizard() override;

    // The common part of the creation, once the subclass has built its controls: also resets
    // the wizard and offers it to the settings dialog as the Setup page's method 0, 1 or 2.
    void FormCreate(int method);
    // The focus passes the widgets in this order.
    void TabChain(std::initializer_list<QWidget*> widgets);
    // Fills the inputs from the header at activation (method 1 only).
    virtual void FillFromHeader() {}
    // The input edits whose values the snapshot keeps.
    virtual QList<TExtendEdit*> InputEdits() const = 0;
    // The results as the close query reads them (hundredths), and whether they are all there.
    virtual void ReadResults(int32_t& vertDistance, int32_t& refToolLength, int32_t& refAngle90) const = 0;
    virtual bool ResultsComplete() const = 0;
    virtual void BN_CalculateClick() = 0;

    // Shared pieces of the subclasses.
    TExtendEdit* InputEdit(const char* name, int x, int y, int width = 60);
    TPanel* ResultPanel(const char* name, int x, int y, int width, int height = 25);
    TPanel* AnglePanel(const char* name, int x, int y, int width, int height);
    QLabel* Caption(const char* name, const char* text, int x, int y, int width, int height, const char* colour);
    QPushButton* TeachButton(const char* name, int x, int y, int width, int height);
    // Builds a one-tool wizard's shared controls at `places`: the drawing, the captions, the
    // tool length, the taught angle with its Teach button (the device's answer comes back into
    // P_ObjAngle1), the buttons and the instructions. Returns the reference angle's panel.
    TPanel* BuildOneTool(TOneToolControls& c, const TOneToolPlaces& places);
    static bool Empty(const TPanel* panel);
    static int32_t PanelHundredths(const TPanel* panel);
    static void ShowHundredths(TPanel* panel, int32_t value);
    // The error boxes of Calculate: inputs not ready (ERR_HOST 9), no solution (ERR_HOST 10).
    static void ShowInputsNotReady();
    static void ShowNoSolution();

    void keyPressEvent(QKeyEvent* event) override;
    // Escape and the close box: the close query with Cancel, without ClosedByButton.
    void reject() override;

private:
    void CloseBy(int modalResult);
    // The window caption: the program's caption and the method's name, in the current language.
    void ShowCaption();
    // Moves the picture and the controls up over the band that the picture leaves empty at its
    // top, and makes the wizard that much lower.
    void RemoveTopBand();
    int method_ = -1;
    std::vector<double> savedInputs_;
    int32_t savedRefAngle90_ = 0;
};

// A wizard that computes all three values and shows them in its result panels.
class TSetupWizardAllResults : public TSetupWizard {
    Q_OBJECT
public:
    TPanel* P_VertDistance;
    TPanel* P_RefAngle90;
    TPanel* P_RefToolLength;

protected:
    using TSetupWizard::TSetupWizard;
    void ReadResults(int32_t& vertDistance, int32_t& refToolLength, int32_t& refAngle90) const override;
    bool ResultsComplete() const override;
    // Empties the result panels (Calculate starts so).
    void ClearResults();
    // Shows a successful calculation, or its failure (ERR_HOST 10) with the panels left empty.
    void ShowCalculation(bool solved, int32_t vertDistance, int32_t refAngle90, int32_t refToolLength);
};

// The instances (created at start-up with the other forms).
class TDlg_Setup_1Tool_M1;
class TDlg_Setup_1Tool_M2;
class TDlg_Setup_3Tool;
extern TDlg_Setup_1Tool_M1* Dlg_Setup_1Tool_M1;
extern TDlg_Setup_1Tool_M2* Dlg_Setup_1Tool_M2;
extern TDlg_Setup_3Tool* Dlg_Setup_3Tool;
