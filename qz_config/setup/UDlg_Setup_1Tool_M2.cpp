#include "setup/UDlg_Setup_1Tool_M2.h"

#include <QLabel>
#include <QPushButton>

#include "TextEdit.h"
#include "editors/SetupTeach.h"
#include "editors/UDlg_Program.h"
#include "main/StatusHub.h"
#include "setup/SetupDrawing.h"
#include "setup/SetupGeometry.h"
#include "texts/Conversions.h"
#include "texts/ui/TPanel.h"

namespace {
constexpr int kClientHeight = 573;
constexpr char kInput[] = "#0000c0";
constexpr char kResult[] = "#008000";
}  // namespace

TDlg_Setup_1Tool_M2::TDlg_Setup_1Tool_M2(QWidget* owner) : TSetupWizardAllResults(owner, "Dlg_Setup_1Tool_M2", kClientHeight)
{
    Image1 = new TSetupDrawing(TSetupDrawing::Kind::Method2, this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(50, 50, 520, 351);
    Image1->lower();

    Label3 = Caption("Label3", "VertDistance", 200, 190, 100, 17, kResult);
    Label2 = Caption("Label2", "RefAngle90", 309, 190, 110, 17, kResult);
    Label2->setProperty("tag", 418);
    Label4 = Caption("Label4", "xRefToolLength", 60, 344, 122, 21, kResult);
    Label4->setProperty("tag", 419);
    Label5 = Caption("Label5", "Distance 1", 96, 164, 100, 17, kInput);
    Label6 = Caption("Label6", "Distance 2", 432, 164, 100, 17, kInput);
    Label7 = Caption("Label7", "Distance 3", 336, 311, 100, 17, kInput);
    Label8 = Caption("Label8", "Tool Length", 130, 399, 108, 21, kInput);
    EB_Distance1 = InputEdit("EB_Distance1", 96, 187);
    EB_Distance2 = InputEdit("EB_Distance2", 432, 187);
    EB_Distance3 = InputEdit("EB_Distance3", 336, 333);
    EB_ToolLength1 = InputEdit("EB_ToolLength1", 242, 396);
    P_ObjAngle1 = AnglePanel("P_ObjAngle1", 374, 395, 63, 24);
    P_ObjAngle1->setText(QString());
    P_VertDistance = ResultPanel("P_VertDistance", 200, 207, 89);
    P_VertDistance->setText(QStringLiteral("P_VertDistance"));
    P_RefAngle90 = ResultPanel("P_RefAngle90", 309, 207, 89);
    P_RefAngle90->setText(QStringLiteral("P_RefAngle90"));
    P_RefToolLength = ResultPanel("P_RefToolLength", 184, 340, 89);
    P_RefToolLength->setText(QStringLiteral("P_RefToolLength"));
    BN_SU_Teach1 = TeachButton("BN_SU_Teach1", 308, 393, 60, 28);
    BN_Calculate->move(600, 277);
    BN_Clear->move(600, 210);
    BN_Close->move(298, 479);
    BN_Cancel->move(461, 479);
    L_Hint->setGeometry(24, 452, 268, 96);
    TabChain({EB_Distance1, EB_Distance2, EB_Distance3, EB_ToolLength1, BN_SU_Teach1, BN_Calculate, BN_Close, BN_Cancel, BN_Clear});

    connect(BN_SU_Teach1, &QPushButton::clicked, this, [] { QueueSetupTeach(SETUP_TARGET_1TOOL_M2); });
    connect(&StatusHub::Instance(), &StatusHub::SetupObjectAngle, this, [this](int which, const QString& text) {
        if (which == (SETUP_TARGET_1TOOL_M2 & 0x0F)) P_ObjAngle1->setText(text);
    });

    FormCreate(1);
    Dlg_Setup_1Tool_M2 = this;
}

TDlg_Setup_1Tool_M2::~TDlg_Setup_1Tool_M2()
{
    if (Dlg_Setup_1Tool_M2 == this) Dlg_Setup_1Tool_M2 = nullptr;
}

void TDlg_Setup_1Tool_M2::ResetSetupM2()
{
    for (TExtendEdit* e : InputEdits()) e->SetValue(0.0);
    for (TPanel* p : {P_ObjAngle1, P_VertDistance, P_RefToolLength, P_RefAngle90}) p->setText(QString());
    BN_Calculate->setEnabled(false);
}

int TDlg_Setup_1Tool_M2::CheckSetupM2Inputs(int flag) const
{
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
    const bool solved = CalcRefAngleM2(a, d1, d2, d3, l, ra, vd, rtl, error) == 1;
    ShowCalculation(solved, vd, ra, rtl);
}
