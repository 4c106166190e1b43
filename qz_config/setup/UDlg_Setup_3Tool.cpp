/*
 * Solves the whole setup geometry from three tools, each with a typed length and a taught angle.
 * The constructor builds one row of controls per tool from parallel arrays and listens on
 * StatusHub for the angles. A Teach button queues a request with its tool's code, and the answer
 * comes back later through that signal into the panel of the same row. Calculate pairs length and
 * angle by row number, so the rows may be filled in whatever order of length the user likes.
 */
#include "setup/UDlg_Setup_3Tool.h"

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
constexpr int kClientHeight = 613;

// Makes a yellow number label; the parent owns it, so callers may drop the returned pointer.
QLabel* Number(QWidget* parent, const char* name, const char* text, int x, int y, int w, int pixels)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 21);
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background: yellow; font-weight: bold; font-size: %1px;").arg(pixels));
    return l;
}
}  // namespace

TDlg_Setup_3Tool::TDlg_Setup_3Tool(QWidget* owner) : TSetupWizardAllResults(owner, "Dlg_Setup_3Tool", kClientHeight)
{
    Image1 = new TSetupDrawing(TSetupDrawing::Kind::ThreeTools, this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(122, 49, 520, 442);
    // Child widgets stack in the order of creation, so the drawing would cover overlapping
    // controls that the base class made earlier; this puts it beneath its siblings.
    Image1->lower();

    Label2 = Caption("Label2", "RefAngle90", 128, 152, 112, 25, kSetupResultColour);
    Label2->setProperty("tag", 418);
    Label3 = Caption("Label3", "VertDistance", 128, 196, 112, 17, kSetupResultColour);
    Label4 = Caption("Label4", "xRefToolLength", 128, 227, 112, 17, kSetupResultColour);
    P_RefAngle90 = ResultPanel("P_RefAngle90", 245, 148, 90);
    P_VertDistance = ResultPanel("P_VertDistance", 245, 192, 90);
    P_RefToolLength = ResultPanel("P_RefToolLength", 245, 223, 90);
    Label4->setProperty("tag", 419);

    // Tool 1 in the lowest row, tool 3 in the highest.
    const int rowY[3] = {454, 415, 374};
    // Index i stands for tool i + 1 in each of these arrays. The object names do not count up with
    // it, so they have to be listed one by one.
    const char* rowCaption[3] = {"Tool Length 1", "Tool Length 2", "Tool Length 3"};
    const char* rowLabel[3] = {"Label8", "Label10", "Label11"};
    const char* editName[3] = {"EB_ToolLength1", "EB_ToolLength2", "EB_ToolLength3"};
    const char* teachName[3] = {"BN_SU_Teach1", "BN_SU_Teach2", "BN_SU_Teach3"};
    const char* numberName[3] = {"Label9", "Label6", "Label5"};
    const char* panelName[3] = {"P_ObjAngle1", "P_ObjAngle2", "P_ObjAngle3"};
    // Addresses of the members, not their values: the members are still unset here, and the loop
    // stores each new control through them.
    TExtendEdit** edits[3] = {&EB_ToolLength1, &EB_ToolLength2, &EB_ToolLength3};
    QPushButton** teach[3] = {&BN_SU_Teach1, &BN_SU_Teach2, &BN_SU_Teach3};
    TPanel** panels[3] = {&P_ObjAngle1, &P_ObjAngle2, &P_ObjAngle3};
    // Two characters per entry leave room for the terminating zero, so each entry can be passed as
    // a C string.
    const char digits[3][2] = {"1", "2", "3"};
    for (int i = 0; i < 3; ++i) {
        Caption(rowLabel[i], rowCaption[i], 110, rowY[i], 108, 21, kSetupInputColour)
            ->setStyleSheet(QStringLiteral("font-weight: bold; color: %1; background: white;")
                                .arg(QLatin1String(kSetupInputColour)));
        *edits[i] = InputEdit(editName[i], 222, rowY[i]);
        *teach[i] = TeachButton(teachName[i], 288, rowY[i], 60, 26);
        Number(this, numberName[i], digits[i], 354, rowY[i], 14, 17);
        *panels[i] = AnglePanel(panelName[i], 381, rowY[i], 58, 22);
        // The button is captured by value because the handler tells the tools apart by comparing
        // this pointer with the members.
        connect(*teach[i], &QPushButton::clicked, this, [this, b = *teach[i]] { BN_SU_Teach1Click(b); });
    }
    LabelXX = Number(this, "LabelXX", "Object Angles", 539, 150, 130, 15);
    Number(this, "Label1", "1", 509, 150, 14, 17);
    Number(this, "Label7", "2", 476, 150, 14, 17);
    Number(this, "Label12", "3", 453, 150, 14, 17);

    // These controls already exist at this point and are only moved to fit the taller layout.
    BN_Clear->move(648, 227);
    BN_Calculate->move(648, 312);
    BN_Close->move(396, 527);
    BN_Cancel->move(542, 527);
    L_Hint->setGeometry(20, 500, 370, 88);
    TabChain({EB_ToolLength1, BN_SU_Teach1, EB_ToolLength2, BN_SU_Teach2, EB_ToolLength3, BN_SU_Teach3, BN_Calculate,
              BN_Close, BN_Cancel, BN_Clear});

    // The signal also carries angles for the one-tool wizards, so numbers outside 1 to 3 are
    // ignored. A value of 2 goes to index 1, which is P_ObjAngle2. The panels must exist before
    // this connection is made.
    connect(&StatusHub::Instance(), &StatusHub::SetupObjectAngle, this, [this](int which, const QString& text) {
        if (which >= 1 && which <= 3) AnglePanels()[size_t(which - 1)]->setText(text);
    });

    FormCreate(2);
    Dlg_Setup_3Tool = this;
}

TDlg_Setup_3Tool::~TDlg_Setup_3Tool()
{
    if (Dlg_Setup_3Tool == this) Dlg_Setup_3Tool = nullptr;
}

void TDlg_Setup_3Tool::ResetSetup3Tool()
{
    // Three lengths of zero are equal, so a calculation is refused until they differ again.
    for (TExtendEdit* e : InputEdits()) e->SetValue(0.0);
    for (TPanel* p : {P_ObjAngle1, P_ObjAngle2, P_ObjAngle3, P_VertDistance, P_RefToolLength, P_RefAngle90})
        p->setText(QString());
    BN_Calculate->setEnabled(false);
}

int TDlg_Setup_3Tool::CheckSetup3ToolInputs(int flag) const
{
    if (flag != 0) {
        const double l1 = EB_ToolLength1->GetValue(), l2 = EB_ToolLength2->GetValue(), l3 = EB_ToolLength3->GetValue();
        // The lengths must differ from each other, but none is compared with zero: 0, 60 and 90
        // pass, while two edits left at 0 are caught as a pair.
        if (l1 == l2 || l1 == l3 || l2 == l3) return 0;
    }
    for (const TPanel* p : AnglePanels())
        if (Empty(p)) return 0;
    return 1;
}

void TDlg_Setup_3Tool::BN_SU_Teach1Click(QObject* sender)
{
    // A sender that is neither of the first two buttons is taken as tool 3.
    const int32_t code = sender == BN_SU_Teach1   ? SETUP_TARGET_3TOOL_1
                         : sender == BN_SU_Teach2 ? SETUP_TARGET_3TOOL_2
                                                  : SETUP_TARGET_3TOOL_3;
    QueueSetupTeach(code);
}

void TDlg_Setup_3Tool::BN_CalculateClick()
{
    // The old results go first, so a refused calculation leaves no values from earlier inputs.
    ClearResults();
    if (CheckSetup3ToolInputs(1) == 0) {
        ShowInputsNotReady();
        return;
    }
    const int32_t l1 = DoubleToHundredths(EB_ToolLength1->GetValue());
    const int32_t l2 = DoubleToHundredths(EB_ToolLength2->GetValue());
    const int32_t l3 = DoubleToHundredths(EB_ToolLength3->GetValue());
    const int32_t a1 = PanelHundredths(P_ObjAngle1), a2 = PanelHundredths(P_ObjAngle2),
                  a3 = PanelHundredths(P_ObjAngle3);
    int32_t ra = 0, vd = 0, rtl = 0, error = 0;
    // Lengths 80, 100 and 130 at 111.80, 90.00 and 59.04 degrees give distance 50.01, angle 90.00
    // and reference length 100.00. The outputs come back angle first and are passed on distance
    // first.
    const bool solved = CalcRefAngle3Tool(a1, a2, a3, l1, l2, l3, ra, vd, rtl, error) == 1;
    ShowCalculation(solved, vd, ra, rtl);
}
