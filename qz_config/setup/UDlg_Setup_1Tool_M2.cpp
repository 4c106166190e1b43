/*
 * Solves for the vertical distance, the reference tool length and the reference angle from three
 * distances, one tool length and its taught angle. InputEdits names the four edits once, and both
 * the reset and the input check loop over that list. Calculate empties the result panels, checks
 * the inputs, converts them to hundredths and hands the solver's answer to ShowCalculation. The
 * taught angle is not typed: it arrives in P_ObjAngle1, which must be filled before a calculation
 * can run.
 */
#include "setup/UDlg_Setup_1Tool_M2.h"

#include <QLabel>
#include <QPushButton>

#include "TextEdit.h"
#include "editors/SetupTeach.h"
#include "setup/SetupDrawing.h"
#include "setup/SetupGeometry.h"
#include "texts/Conversions.h"
#include "texts/ui/TPanel.h"

namespace {
constexpr int kClientHeight = 573;

const TOneToolPlaces kPlaces = {
    int(TSetupDrawing::Kind::Method2),
    351,
    {200, 190, 100, 17},
    kSetupResultColour,   // vertical distance: a result here
    {309, 190, 110, 17},  // reference angle
    {60, 344, 122, 21},
    kSetupResultColour,   // reference tool length: a result here
    {130, 399, 108, 21},  // tool length
    {242, 396},           // its edit
    {374, 395, 63, 24},   // taught angle
    {309, 207, 89, 25},   // reference angle result
    {308, 393, 60, 28},
    SETUP_TARGET_1TOOL_M2,  // Teach
    {600, 210},
    {600, 277},
    {298, 479},
    {461, 479},          // Clear, Calculate, Ok, Cancel
    {24, 452, 268, 96},  // instructions
};
}  // namespace

TDlg_Setup_1Tool_M2::TDlg_Setup_1Tool_M2(QWidget* owner)
    : TSetupWizardAllResults(owner, "Dlg_Setup_1Tool_M2", kClientHeight)
{
    // Runs before TabChain, which needs the tool-length edit and the Teach button that no other
    // line of this constructor creates.
    P_RefAngle90 = BuildOneTool(*this, kPlaces);
    Label5 = Caption("Label5", "Distance 1", 96, 164, 100, 17, kSetupInputColour);
    Label6 = Caption("Label6", "Distance 2", 432, 164, 100, 17, kSetupInputColour);
    Label7 = Caption("Label7", "Distance 3", 336, 311, 100, 17, kSetupInputColour);
    EB_Distance1 = InputEdit("EB_Distance1", 96, 187);
    EB_Distance2 = InputEdit("EB_Distance2", 432, 187);
    EB_Distance3 = InputEdit("EB_Distance3", 336, 333);
    P_VertDistance = ResultPanel("P_VertDistance", 200, 207, 89);
    P_VertDistance->setText(QStringLiteral("P_VertDistance"));
    P_RefToolLength = ResultPanel("P_RefToolLength", 184, 340, 89);
    P_RefToolLength->setText(QStringLiteral("P_RefToolLength"));
    TabChain({EB_Distance1, EB_Distance2, EB_Distance3, EB_ToolLength1, BN_SU_Teach1, BN_Calculate, BN_Close, BN_Cancel,
              BN_Clear});

    FormCreate(1);
    Dlg_Setup_1Tool_M2 = this;
}

TDlg_Setup_1Tool_M2::~TDlg_Setup_1Tool_M2()
{
    if (Dlg_Setup_1Tool_M2 == this) Dlg_Setup_1Tool_M2 = nullptr;
}

void TDlg_Setup_1Tool_M2::ResetSetupM2()
{
    // An edit added to InputEdits is cleared here and required by CheckSetupM2Inputs without
    // further changes.
    for (TExtendEdit* e : InputEdits()) e->SetValue(0.0);
    for (TPanel* p : {P_ObjAngle1, P_VertDistance, P_RefToolLength, P_RefAngle90}) p->setText(QString());
    // The taught angle has just been emptied, so CheckSetupM2Inputs would refuse even with flag 0.
    BN_Calculate->setEnabled(false);
}

int TDlg_Setup_1Tool_M2::CheckSetupM2Inputs(int flag) const
{
    // With flag 0 the edits are ignored and the taught angle alone decides; otherwise a single
    // edit at 0.0 means the inputs are not ready.
    if (flag != 0)
        for (const TExtendEdit* e : InputEdits())
            if (e->GetValue() == 0.0) return 0;
    return Empty(P_ObjAngle1) ? 0 : 1;
}

void TDlg_Setup_1Tool_M2::BN_CalculateClick()
{
    ClearResults();
    if (CheckSetupM2Inputs(1) == 0) {
        ShowInputsNotReady();
        return;
    }
    const int32_t a = PanelHundredths(P_ObjAngle1);
    const int32_t d1 = DoubleToHundredths(EB_Distance1->GetValue());
    const int32_t d2 = DoubleToHundredths(EB_Distance2->GetValue());
    const int32_t d3 = DoubleToHundredths(EB_Distance3->GetValue());
    const int32_t l = DoubleToHundredths(EB_ToolLength1->GetValue());
    int32_t ra = 0, vd = 0, rtl = 0, error = 0;
    // The solver returns the angle first, while ShowCalculation takes the distance first.
    // Distances 5, 5 and 6 with tool 100 at 90.00 give distance 4.00, angle 126.87 and reference
    // length 97.00.
    const bool solved = CalcRefAngleM2(a, d1, d2, d3, l, ra, vd, rtl, error) == 1;
    ShowCalculation(solved, vd, ra, rtl);
}
