/*
 * Solves for the reference angle alone, with the vertical distance and the reference tool length
 * typed in as inputs. Calculate reads the edits and the taught-angle panel as hundredths, passes
 * them to CalcRefAngleM1 and writes the answer into P_RefAngle90. That panel is where the result
 * is kept: ReadResults parses it back from there, together with the two input edits, and
 * ResultsComplete tells whether there is a full set to read. The header is only read here, by
 * ResetSetupM1 and FillFromHeader.
 */
#include "setup/UDlg_Setup_1Tool_M1.h"

#include <QLabel>
#include <QPushButton>

#include "TextEdit.h"
#include "config/ConfigImage.h"
#include "editors/SetupTeach.h"
#include "setup/SetupDrawing.h"
#include "setup/SetupGeometry.h"
#include "texts/Conversions.h"
#include "texts/ui/TPanel.h"

namespace {
constexpr int kClientHeight = 573;

// The entries are positional, so their order must follow the fields of TOneToolPlaces; two
// rectangles swapped by mistake would still compile.
const TOneToolPlaces kPlaces = {
    int(TSetupDrawing::Kind::Method1),
    399,
    {203, 190, 100, 17},
    kSetupInputColour,    // vertical distance: an input here
    {307, 190, 110, 17},  // reference angle
    {100, 344, 114, 21},
    kSetupInputColour,    // reference tool length: an input here
    {100, 397, 114, 21},  // tool length
    {218, 395},           // its edit
    {370, 393, 63, 24},   // taught angle
    {307, 210, 81, 25},   // reference angle result
    {284, 392, 80, 28},
    SETUP_TARGET_1TOOL_M1,  // Teach
    {600, 210},
    {600, 293},
    {307, 479},
    {470, 479},          // Clear, Calculate, Ok, Cancel
    {25, 462, 270, 84},  // instructions
};
}  // namespace

TDlg_Setup_1Tool_M1::TDlg_Setup_1Tool_M1(QWidget* owner) : TSetupWizard(owner, "Dlg_Setup_1Tool_M1", kClientHeight)
{
    P_RefAngle90 = BuildOneTool(*this, kPlaces);
    EB_VertDistance = InputEdit("EB_VertDistance", 217, 210);
    EB_RefToolLength = InputEdit("EB_RefToolLength", 217, 341);
    TabChain(
        {EB_VertDistance, EB_RefToolLength, EB_ToolLength1, BN_SU_Teach1, BN_Calculate, BN_Close, BN_Cancel, BN_Clear});

    FormCreate(0);
    // The vertical distance takes the range of the settings dialog's Setup page: never negative.
    EB_VertDistance->Range()->SetValue(1, 0.0);
    Dlg_Setup_1Tool_M1 = this;
}

TDlg_Setup_1Tool_M1::~TDlg_Setup_1Tool_M1()
{
    // Clears the global pointer only while it still names this object, so a wizard created later
    // keeps its registration.
    if (Dlg_Setup_1Tool_M1 == this) Dlg_Setup_1Tool_M1 = nullptr;
}

void TDlg_Setup_1Tool_M1::ResetSetupM1()
{
    const ConfigHeader& h = CurrentImage.Header;
    EB_ToolLength1->SetValue(0.0);
    EB_VertDistance->SetValue(HundredthsToDouble(h.VertDistance));
    EB_RefToolLength->SetValue(HundredthsToDouble(h.RefToolLength));
    P_ObjAngle1->setText(QString());
    P_RefAngle90->setText(QString());
    BN_Calculate->setEnabled(false);
}

int TDlg_Setup_1Tool_M1::CheckSetupM1Inputs(int flag) const
{
    // Flag 0 asks only for the taught angle; another flag also wants the three lengths, where 0.0
    // counts as not entered.
    if (flag != 0 && (EB_VertDistance->GetValue() == 0.0 || EB_RefToolLength->GetValue() == 0.0 ||
                      EB_ToolLength1->GetValue() == 0.0))
        return 0;
    return Empty(P_ObjAngle1) ? 0 : 1;
}

void TDlg_Setup_1Tool_M1::FillFromHeader()
{
    const ConfigHeader& h = CurrentImage.Header;
    EB_VertDistance->SetValue(HundredthsToDouble(h.VertDistance));
    EB_RefToolLength->SetValue(HundredthsToDouble(h.RefToolLength));
    // Shown even when it is zero, as "0.00", so the panel then counts as filled.
    ShowHundredths(P_RefAngle90, h.RefAngle90);
}

void TDlg_Setup_1Tool_M1::ReadResults(int32_t& vertDistance, int32_t& refToolLength, int32_t& refAngle90) const
{
    vertDistance = DoubleToHundredths(EB_VertDistance->GetValue());
    refToolLength = DoubleToHundredths(EB_RefToolLength->GetValue());
    refAngle90 = PanelHundredths(P_RefAngle90);
}

bool TDlg_Setup_1Tool_M1::ResultsComplete() const
{
    // The angle is tested for empty text and not for zero, because 0.00 is a valid reference
    // angle.
    return EB_VertDistance->GetValue() != 0.0 && EB_RefToolLength->GetValue() != 0.0 && !Empty(P_RefAngle90);
}

void TDlg_Setup_1Tool_M1::BN_CalculateClick()
{
    // Emptied before the checks, so that neither early return leaves an old angle beside new
    // inputs.
    P_RefAngle90->setText(QString());
    if (CheckSetupM1Inputs(1) == 0) {
        ShowInputsNotReady();
        return;
    }
    // With angle 90.00, tool 120.00, distance 50.00 and reference length 100.00 the solver gets
    // 9000, 12000, 5000 and 10000 and gives 11180, shown as 111.80.
    const int32_t a = PanelHundredths(P_ObjAngle1);
    const int32_t l = DoubleToHundredths(EB_ToolLength1->GetValue());
    const int32_t vd = DoubleToHundredths(EB_VertDistance->GetValue());
    const int32_t rtl = DoubleToHundredths(EB_RefToolLength->GetValue());
    int32_t ra = 0, error = 0;
    if (!CalcRefAngleM1(a, l, vd, rtl, ra, error)) {
        ShowNoSolution();
        return;
    }
    ShowHundredths(P_RefAngle90, ra);
}
