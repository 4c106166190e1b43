#include "setup/UDlg_Setup_1Tool_M1.h"

#include <QLabel>
#include <QPushButton>

#include "TextEdit.h"
#include "config/ConfigImage.h"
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

TDlg_Setup_1Tool_M1::TDlg_Setup_1Tool_M1(QWidget* owner) : TSetupWizard(owner, "Dlg_Setup_1Tool_M1", kClientHeight)
{
    Image1 = new TSetupDrawing(TSetupDrawing::Kind::Method1, this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(50, 50, 520, 399);
    Image1->lower();

    Label3 = Caption("Label3", "VertDistance", 203, 190, 100, 17, kInput);
    Label2 = Caption("Label2", "RefAngle90", 307, 190, 110, 17, kResult);
    Label2->setProperty("tag", 418);
    Label4 = Caption("Label4", "xRefToolLength", 100, 344, 114, 21, kInput);
    Label4->setProperty("tag", 419);
    Label8 = Caption("Label8", "Tool Length", 100, 397, 114, 21, kInput);
    EB_VertDistance = InputEdit("EB_VertDistance", 217, 210);
    EB_RefToolLength = InputEdit("EB_RefToolLength", 217, 341);
    EB_ToolLength1 = InputEdit("EB_ToolLength1", 218, 395);
    P_ObjAngle1 = AnglePanel("P_ObjAngle1", 370, 393, 63, 24);
    P_ObjAngle1->setText(QString());
    P_RefAngle90 = ResultPanel("P_RefAngle90", 307, 210, 81);
    P_RefAngle90->setText(QStringLiteral("P_RefAngle90"));
    BN_SU_Teach1 = TeachButton("BN_SU_Teach1", 284, 392, 80, 28);
    BN_Calculate->move(600, 293);
    BN_Clear->move(600, 210);
    BN_Close->move(307, 479);
    BN_Cancel->move(470, 479);
    L_Hint->setGeometry(25, 462, 270, 84);
    TabChain({EB_VertDistance, EB_RefToolLength, EB_ToolLength1, BN_SU_Teach1, BN_Calculate, BN_Close, BN_Cancel, BN_Clear});

    connect(BN_SU_Teach1, &QPushButton::clicked, this, [] { QueueSetupTeach(SETUP_TARGET_1TOOL_M1); });
    connect(&StatusHub::Instance(), &StatusHub::SetupObjectAngle, this, [this](int which, const QString& text) {
        if (which == (SETUP_TARGET_1TOOL_M1 & 0x0F)) P_ObjAngle1->setText(text);
    });

    FormCreate(0);
    // The vertical distance takes the range of the settings dialog's Setup page: never negative.
    EB_VertDistance->Range()->SetValue(1, 0.0);
    Dlg_Setup_1Tool_M1 = this;
}

TDlg_Setup_1Tool_M1::~TDlg_Setup_1Tool_M1()
{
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
    return EB_VertDistance->GetValue() != 0.0 && EB_RefToolLength->GetValue() != 0.0 && !Empty(P_RefAngle90);
}

void TDlg_Setup_1Tool_M1::BN_CalculateClick()
{
    P_RefAngle90->setText(QString());
    if (CheckSetupM1Inputs(1) == 0) {
        ShowInputsNotReady();
        return;
    }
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
