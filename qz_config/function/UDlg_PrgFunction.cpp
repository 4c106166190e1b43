// The function editor's form: its controls, creation, activation, number list, close protocol
// and the choice of the status bar by the window state.
#include "function/UDlg_PrgFunction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstring>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ui/FunctionGrid.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "function/EditorFields.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "main/TStatusBar.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/MotionButtons.h"
#include "texts/ui/QtPrompts.h"

// Set by the constructor and cleared by the destructor, so code that reaches the editor through
// this pointer finds null before the form exists and after it is gone.
TDlg_PrgFunction* Dlg_PrgFunction = nullptr;
int32_t EditorStartNumber = -1;
int32_t LastModeIndex = -1;

namespace {

constexpr int kRowHeight = 24;
constexpr int kLabelHeight = 32;  // room for a caption of two lines
// A panel's heading: as wide as the column of labels it stands above leaves free (it grows to
// its text), above the captions of its row.
constexpr int kHeadingHeight = 18;
constexpr int kHeadingWidth = 180;
// ERR_HOST text of ours: no function number is free, so nothing can be stored.
constexpr int16_t kErrNoFreeNumber = 141;

// Captions wrap and sit on the bottom edge of their 32 pixel box, so a one-line text still lies
// directly above its control. A heading stays on one line in bold. The label starts with its
// object name as text, and a tag of 0 leaves the tag property unset.
QLabel* MakeLabel(QWidget* parent, const char* name, int tag, int x, int y, int w, bool heading = false)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setText(QString::fromLatin1(name));
    if (tag) l->setProperty("tag", tag);
    l->setWordWrap(!heading);
    l->setAlignment(heading ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignBottom);
    if (heading) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    l->setGeometry(x, y, w, heading ? kHeadingHeight : kLabelHeight);
    return l;
}

QComboBox* MakeList(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    c->setGeometry(x, y, w, kRowHeight);
    return c;
}

// The limits -100 to 20000 are only a starting range; FormActivate calls SetFunctionEditRanges
// before a record is shown. Integer fields take no decimals, the others two.
TExtendEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, bool integer = false)
{
    auto* e = new TExtendEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetEditStyle(integer ? TExtendEdit::esInteger : TExtendEdit::esFloat);
    e->SetDecimalPlaces(integer ? 0 : 2);
    e->SetRangeEnforce(true);
    e->SetAlertActive(false);
    e->SetRangeMinValue(-100);
    e->SetRangeMaxValue(20000);
    e->SetValue(0);
    e->setGeometry(x, y, w, kRowHeight);
    return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int tag, const char* text, int x, int y, int w)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (tag) b->setProperty("tag", tag);
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever one has the
    // focus. With this off, Enter goes to BN_Close, the one button BuildForm makes the default.
    b->setAutoDefault(false);
    b->setGeometry(x, y, w, 28);
    return b;
}

QFrame* MakePanel(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setFrameShape(QFrame::StyledPanel);
    p->setGeometry(x, y, w, h);
    return p;
}

// Items are appended in the order of the numbers given, so that order fixes the index of each
// entry. Reordering a call changes which index a text has.
void AddDiskTexts(QComboBox* box, std::initializer_list<int16_t> numbers)
{
    for (int16_t n : numbers) box->addItem(ToQString(GetDiskText(n, false)));
}

}  // namespace

// The order matters: BuildForm creates the controls that BindEvents connects and FormCreate fills.
// The service entries come last, after the form is complete.
TDlg_PrgFunction::TDlg_PrgFunction(QWidget* owner) : TEditorDialog(owner)
{
    Dlg_PrgFunction = this;
    setObjectName(QStringLiteral("Dlg_PrgFunction"));
    BuildForm();
    BindEvents();
    FormCreate();
    InstallServiceEntries({&ProgramDialogServices.FunctionEditor, &ProgramDialogServices.FunctionEditorStatusBar,
                           &ProgramDialogServices.ShowFunctionEditor});
}

TDlg_PrgFunction::~TDlg_PrgFunction()
{
    // Only the instance the global points to clears it, so destroying an older editor would not
    // wipe the pointer to a newer one.
    if (Dlg_PrgFunction == this) Dlg_PrgFunction = nullptr;
}

void TDlg_PrgFunction::BuildForm()
{
    // The dialog is not shown yet, so Qt holds the resize event back until the showing.
    // resizeEvent uses StatusBar1, which is created only at the end of this method.
    resize(880, 540);
    setMinimumSize(880, 540);
    // Columns of the three rows of the function panel.
    const int c0 = 8, c1 = 116, c2 = 254, c3 = 352, c4 = 450, c5 = 608;
    PN_FuncDef = MakePanel(this, "PN_FuncDef", 6, 6, 868, 296);
    QWidget* p = PN_FuncDef;
    Label2 = MakeLabel(p, "Label2", 74, c0, 4, kHeadingWidth, true);
    L_Number = MakeLabel(p, "L_Number", 50, c0, 22, 100);
    CB_TS_ToolNr = MakeList(p, "CB_TS_ToolNr", c0, 56, 100);
    EB_InitToolNr = new QLineEdit(p);
    EB_InitToolNr->setObjectName(QStringLiteral("EB_InitToolNr"));
    EB_InitToolNr->setEnabled(false);
    // Same corner as the number list but 80 wide instead of 100, so the right 20 pixels of the
    // list, with its drop-down arrow, stay uncovered.
    EB_InitToolNr->setGeometry(c0, 56, 80, kRowHeight);
    EB_InitToolNr->raise();
    EB_InitToolNr->setProperty("overlay", true);  // covers the number list's text until a number is picked
    Label24 = MakeLabel(p, "Label24", 51, c1, 22, 130);
    EB_TS_ToolName = new QLineEdit(p);
    EB_TS_ToolName->setObjectName(QStringLiteral("EB_TS_ToolName"));
    EB_TS_ToolName->setGeometry(c1, 56, 130, kRowHeight);
    Label14 = MakeLabel(p, "Label14", 241, c2, 22, 90);
    EB_TS_Counter = MakeEdit(p, "EB_TS_Counter", c2, 56, 90, true);
    // The counter is display only: the user cannot type in it, and its value is not held to the
    // range MakeEdit gave it.
    EB_TS_Counter->SetRangeEnforce(false);
    EB_TS_Counter->setEnabled(false);
    BN_Clear = MakeButton(p, "BN_Clear", 0, "Clear", c2, 82, 90);
    Label25 = MakeLabel(p, "Label25", 61, c3, 22, 90);
    EB_TS_AlarmCounter = MakeEdit(p, "EB_TS_AlarmCounter", c3, 56, 90, true);
    Label9 = MakeLabel(p, "Label9", 55, c4, 22, 150);
    CB_TS_NextFunction = MakeList(p, "CB_TS_NextFunction", c4, 56, 150);
    Label6 = MakeLabel(p, "Label6", 141, c5, 22, 150);
    CB_TS_NextFunctionKO = MakeList(p, "CB_TS_NextFunctionKO", c5, 56, 150);

    Label3 = MakeLabel(p, "Label3", 75, c0, 114, kHeadingWidth, true);
    Label8 = MakeLabel(p, "Label8", 52, c0, 132, 238);
    CB_TS_Mode = MakeList(p, "CB_TS_Mode", c0, 166, 238);
    L_BackMode = MakeLabel(p, "L_BackMode", 244, c2, 132, 188);
    CB_TS_BackMode = MakeList(p, "CB_TS_BackMode", c2, 166, 188);
    CHB_TS_BackModeKO = new QCheckBox(p);
    CHB_TS_BackModeKO->setObjectName(QStringLiteral("CHB_TS_BackModeKO"));
    CHB_TS_BackModeKO->setGeometry(c2, 192, 196, 22);
    L_BackAngle = MakeLabel(p, "L_BackAngle", 73, c4, 132, 150);
    EB_TS_BackAngle = MakeEdit(p, "EB_TS_BackAngle", c4, 166, 100);

    // The heading ends where the captions begin: 232 - 18 = 214 is its top, and 214 is also the
    // bottom of the check box above (192 + 22).
    Label4 = MakeLabel(p, "Label4", 76, c0, 232 - kHeadingHeight, kHeadingWidth, true);
    L_TS_ObjectAngle = MakeLabel(p, "L_TS_ObjectAngle", 56, c0, 232, 100);
    EB_TS_ObjectAngle = MakeEdit(p, "EB_TS_ObjectAngle", c0, 266, 100);
    L_TS_Angle = MakeLabel(p, "L_TS_Angle", 57, c1, 232, 130);
    EB_TS_Angle = MakeEdit(p, "EB_TS_Angle", c1, 266, 100);
    L_TS_Tolerance = MakeLabel(p, "L_TS_Tolerance", 58, c2, 232, 90);
    EB_TS_Tolerance = MakeEdit(p, "EB_TS_Tolerance", c2, 266, 90);
    Label13 = MakeLabel(p, "Label13", 59, c3, 232, 150);
    CB_TS_Intensity = MakeList(p, "CB_TS_Intensity", c3, 266, 150);

    BN_Start = MakeButton(p, "BN_Start", 20, "Start", 766, 56, 94);
    BN_Stop = MakeButton(p, "BN_Stop", 202, "Stop", 766, 92, 94);
    BN_Teach = MakeButton(p, "BN_Teach", 21, "Teach", 766, 128, 94);

    P_OutputSettings = MakePanel(this, "P_OutputSettings", 6, 306, 868, 80);
    p = P_OutputSettings;
    Label5 = MakeLabel(p, "Label5", 77, c0, 4, kHeadingWidth, true);
    CHB_TS_KO_Latch = new QCheckBox(p);
    CHB_TS_KO_Latch->setObjectName(QStringLiteral("CHB_TS_KO_Latch"));
    CHB_TS_KO_Latch->setProperty("tag", 444);
    CHB_TS_KO_Latch->setGeometry(c0, 48, 180, 22);
    const int outX[4] = {200, 366, 532, 698};
    // Pointers to the member pointers let one loop create the four outputs. Index k ties together
    // a column, a label, a list and the tag 62 + k, so the four arrays must keep the same order.
    QLabel** outLabels[4] = {&Label15, &Label16, &Label17, &Label18};
    QComboBox** outLists[4] = {&CB_TS_Out1_Funktion, &CB_TS_Out2_Funktion, &CB_TS_Out3_Funktion, &CB_TS_Out4_Funktion};
    const char* outLabelNames[4] = {"Label15", "Label16", "Label17", "Label18"};
    const char* outListNames[4] = {"CB_TS_Out1_Funktion", "CB_TS_Out2_Funktion", "CB_TS_Out3_Funktion",
                                   "CB_TS_Out4_Funktion"};
    for (int k = 0; k < 4; ++k) {
        *outLabels[k] = MakeLabel(p, outLabelNames[k], 62 + k, outX[k], 14, 160);
        *outLists[k] = MakeList(p, outListNames[k], outX[k], 48, 160);
    }

    P_Area = MakePanel(this, "P_Area", 6, 390, 868, 80);
    p = P_Area;
    Label7 = MakeLabel(p, "Label7", 221, c0, 4, kHeadingWidth, true);
    CB_TS_AreaRel = MakeList(p, "CB_TS_AreaRel", c0, 48, 150);
    const int areaX[4] = {200, 322, 444, 566};
    L_TS_Area_1a = MakeLabel(p, "L_TS_Area_1a", 222, areaX[0], 14, 116);
    L_TS_Area_1b = MakeLabel(p, "L_TS_Area_1b", 223, areaX[1], 14, 116);
    Label30 = MakeLabel(p, "Label30", 224, areaX[2], 14, 116);
    Label31 = MakeLabel(p, "Label31", 225, areaX[3], 14, 116);
    EB_TS_Area_1a = MakeEdit(p, "EB_TS_Area_1a", areaX[0], 48, 100);
    EB_TS_Area_1b = MakeEdit(p, "EB_TS_Area_1b", areaX[1], 48, 100);
    EB_TS_Area_2a = MakeEdit(p, "EB_TS_Area_2a", areaX[2], 48, 100);
    EB_TS_Area_2b = MakeEdit(p, "EB_TS_Area_2b", areaX[3], 48, 100);
    // The area kind and the limits are only shown here. They still hold the values that are
    // exchanged with the area dialog, so they must exist even though nobody can type in them.
    for (QWidget* w : {static_cast<QWidget*>(CB_TS_AreaRel), static_cast<QWidget*>(EB_TS_Area_1a),
                       static_cast<QWidget*>(EB_TS_Area_1b), static_cast<QWidget*>(EB_TS_Area_2a),
                       static_cast<QWidget*>(EB_TS_Area_2b)})
        w->setEnabled(false);
    BN_Area = MakeButton(p, "BN_Area", 0, "Configurate", 698, 46, 160);

    BN_Close = MakeButton(this, "BN_Close", 28, "OK", 6, 478, 110);
    BN_Close->setDefault(true);
    BN_Cancel = MakeButton(this, "BN_Cancel", 29, "Cancel", 124, 478, 110);
    BN_SetDefault = MakeButton(this, "BN_SetDefault", 30, "Set Default", 242, 478, 180);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 518, 880, 22);
    StatusBar1->setVisible(false);
}

void TDlg_PrgFunction::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The status bar runs along the bottom edge at every size, at the height it was scaled to.
    StatusBar1->setGeometry(0, height() - StatusBar1->height(), width(), StatusBar1->height());
}

// Because `activated` does not fire when code sets an index, filling the form in FormActivate
// starts no handler. FormActivate therefore calls CB_TS_ModeChange and EB_TS_ToleranceExit itself.
void TDlg_PrgFunction::BindEvents()
{
    // Only what the user does runs a handler: lists report `activated`, buttons `clicked`.
    connect(CB_TS_ToolNr, &QComboBox::activated, this, [this](int) { CB_TS_ToolNrChange(); });
    connect(CB_TS_Mode, &QComboBox::activated, this, [this](int) {
        // Cleared before the layout runs, so that CB_TS_ModeChange already works with the picked
        // mode and not with the stored code the list could not show.
        UnlistedModeCode = -1;  // the user picked a mode
        CB_TS_ModeChange();
    });
    connect(CB_TS_BackMode, &QComboBox::activated, this, [this](int) { CB_TS_BackModeChange(); });
    connect(EB_TS_Tolerance, &TExtendEdit::entered, this, [this] { EB_TS_ToleranceExit(); });
    connect(EB_TS_Tolerance, &TExtendEdit::exited, this, [this] { EB_TS_ToleranceExit(); });
    connect(BN_Start, &QPushButton::clicked, this, [this] { BN_StartClick(); });
    connect(BN_Teach, &QPushButton::clicked, this, [this] { BN_TeachClick(); });
    // The buttons that move the scanner take only a plain press.
    GuardMotionButton(BN_Start);
    GuardMotionButton(BN_Teach);
    connect(BN_Stop, &QPushButton::clicked, this, [this] { BN_StopClick(); });
    connect(BN_Clear, &QPushButton::clicked, this, [this] { BN_ClearClick(); });
    connect(BN_SetDefault, &QPushButton::clicked, this, [this] { BN_SetDefaultClick(); });
    connect(BN_Area, &QPushButton::clicked, this, [this] { BN_AreaClick(); });
    BindFrameEvents(BN_Close, BN_Cancel);
    // Typing stops at 12 characters; a longer stored name is shown whole and may be shortened.
    LimitNameTyping(EB_TS_ToolName, &NameBefore);
    // A taught object angle comes back into the dialog.
    connect(&StatusHub::Instance(), &StatusHub::FunctionEditorObjectAngle, this,
            [this](double value) { EB_TS_ObjectAngle->SetValue(value); });
}

void TDlg_PrgFunction::FormCreate()
{
    LocalizeForm(this);
    LastModeIndex = -1;
    CB_TS_AreaRel->clear();
    AddDiskTexts(CB_TS_AreaRel, {231, 232});
    CB_TS_BackMode->clear();
    AddDiskTexts(CB_TS_BackMode, {123, 124, 126, 127, 128});
    CHB_TS_BackModeKO->setText(ToQString(GetDiskText(178, false)));
    CB_TS_Intensity->clear();
    // Eight entries in all: a text, the digits 2 to 7, and a text. Each digit stands one above its
    // index, so index 1 shows "2" and index 6 shows "7".
    CB_TS_Intensity->addItem(ToQString(GetDiskText(239, false)));
    for (const char* n : {"2", "3", "4", "5", "6", "7"}) CB_TS_Intensity->addItem(QString::fromLatin1(n));
    CB_TS_Intensity->addItem(ToQString(GetDiskText(240, false)));
    for (QComboBox* c : {CB_TS_Out1_Funktion, CB_TS_Out2_Funktion, CB_TS_Out3_Funktion, CB_TS_Out4_Funktion})
        FillOutputFunctionItems(c);
    // Scaling comes first because the next line places the bar by its new height, and the panel
    // widths saved after that are the scaled ones.
    ScaleStatusBar(StatusBar1, uint16_t(width() + 2));
    StatusBar1->move(0, height() - StatusBar1->height());
    SaveStatusPanelWidths(*StatusBar1, SavedPanelWidths, SavedStatusBarWidth);
    // Last, because the fitting needs the final captions and list texts in place.
    FitFormToTexts(this);
}

// The one instance is shown again and again, so each activation rebuilds the lists, titles and
// layout state from scratch. Data goes from CurrentImage to EditBuffer[0] and from there into the
// controls; nothing is written back before the close query.
void TDlg_PrgFunction::FormActivate()
{
    SetFunctionEditRanges(this);
    const bool device = CurrentDataPath.SourceKind == SOURCE_DEVICE;
    BN_Start->setEnabled(device);
    BN_Stop->setEnabled(device && !FamilyFlag10);

    // The two variants give the same text different indexes: 260 is at index 2 in the short list
    // and at index 6 in the long one. A mode index therefore has meaning only together with the
    // variant.
    CB_TS_Mode->clear();
    if (FamilyFlag40)
        AddDiskTexts(CB_TS_Mode, {122, 120, 260});
    else
        AddDiskTexts(CB_TS_Mode, {122, 120, 243, 174, 228, 230, 260, 276});

    EB_InitToolNr->setVisible(true);
    CB_TS_ToolNr->clear();
    const int last = FamilyFlag40 ? 63 : FUNCTION_RECORD_COUNT - 1;
    // Offers the free numbers and the edited function's own. With 0 to 5 in use and 5 being
    // edited, the list starts 5, 6, 7. For a new function EditFunctionNumber is -1 and matches no
    // n, so only free numbers appear.
    for (int n = 0; n <= last; ++n)
        if (CurrentImage.Functions[n].Used == 0 || n == EditFunctionNumber) CB_TS_ToolNr->addItem(QString::number(n));

    // A new function shows whatever EditBuffer[0] already holds; this branch loads nothing into
    // it, so it must be filled before the activation.
    if (EditFunctionNumber == -1) {
        setWindowTitle(ToQString(GetDiskText(151, true)));
        // No free number (every function of the 64-function variant in use): nothing to offer.
        EditorStartNumber = CB_TS_ToolNr->count() > 0 ? CB_TS_ToolNr->itemText(0).toInt() : -1;
        EB_InitToolNr->setText(EditorStartNumber >= 0 ? QString::number(EditorStartNumber) : QString());
        CB_TS_ToolNr->setCurrentIndex(CB_TS_ToolNr->count() > 0 ? 0 : -1);
    } else {
        setWindowTitle(ToQString(GetDiskText(152, true)));
        // The check keeps a number outside the table from indexing it; the buffer then keeps its
        // contents. The record is copied, so editing leaves the image unchanged.
        if (EditFunctionNumber >= 0 && EditFunctionNumber < FUNCTION_RECORD_COUNT)
            EditBuffer[0] = CurrentImage.Functions[EditFunctionNumber];
        EB_InitToolNr->setText(QString::number(EditFunctionNumber));
        CB_TS_ToolNr->setCurrentIndex(CB_TS_ToolNr->findText(QString::number(EditFunctionNumber)));
        EditorStartNumber = EditFunctionNumber;
    }

    // The record goes into the controls before CB_TS_ModeChange, since the layout follows the mode
    // they show. Resetting LastModeIndex and layoutMade_ in between makes the form forget the
    // layout of the previous showing.
    ShowFunctionRecord(this, EditBuffer[0], CB_TS_NextFunction, CB_TS_NextFunctionKO);
    ClosedByButton = false;
    LastModeIndex = -1;
    layoutMade_ = false;
    CB_TS_ModeChange();
    // Done after the mode layout, so the hiding has the last word for this variant. In the other
    // case only the output panel is shown again, as an earlier showing may have hidden it.
    if (FamilyFlag40) {
        for (QWidget* w : {static_cast<QWidget*>(L_BackMode), static_cast<QWidget*>(CB_TS_BackMode),
                           static_cast<QWidget*>(CHB_TS_BackModeKO), static_cast<QWidget*>(L_BackAngle),
                           static_cast<QWidget*>(EB_TS_BackAngle), static_cast<QWidget*>(P_OutputSettings),
                           static_cast<QWidget*>(P_Area)})
            w->setVisible(false);
    } else {
        P_OutputSettings->setVisible(true);
    }
    EB_TS_ToleranceExit();
    // The cursor goes into the first field that takes typed text, the name, with its text
    // selected: the number list takes no text (and its focus mark lies under the number shown
    // over it), so what the user typed there was lost and Enter stored an empty name.
    EB_TS_ToolName->setFocus(Qt::OtherFocusReason);
    EB_TS_ToolName->selectAll();
}

// Hiding the overlay makes ChosenNumber read the list from now on. Both follow-up lists are
// rebuilt and fall back to "no", so earlier picks are lost. The new number is listed even while
// unused, so a function can follow itself: with 2 and 5 in use and 3 picked, the entries are no,
// 2, 3, 5.
void TDlg_PrgFunction::CB_TS_ToolNrChange()
{
    EB_InitToolNr->setVisible(false);
    const int n = CB_TS_ToolNr->currentText().toInt();
    for (QComboBox* list : {CB_TS_NextFunction, CB_TS_NextFunctionKO}) {
        list->clear();
        list->addItem(QStringLiteral("no"));
        if (!FunctionRows.empty()) {
            for (int k = 0; k < FUNCTION_RECORD_COUNT; ++k)
                if (CurrentImage.Functions[k].Used != 0 || k == n) list->addItem(QString::number(k));
        } else {
            list->addItem(QString::number(n));
        }
        list->setCurrentIndex(0);
    }
}

int32_t TDlg_PrgFunction::ChosenNumber() const
{
    // isHidden tells only whether the field itself was hidden. isVisible would also be false while
    // the dialog is not on screen and would then switch to the list too early.
    const QString text = !EB_InitToolNr->isHidden() ? EB_InitToolNr->text() : CB_TS_ToolNr->currentText();
    bool ok = false;
    const int n = text.toInt(&ok);
    // An empty text, as when no number was free, fails the conversion and gives -1, just like a
    // number outside the table.
    return ok && n >= 0 && n < FUNCTION_RECORD_COUNT ? n : -1;
}

bool TDlg_PrgFunction::FormCloseQuery(int modalResult)
{
    // A field without a number, or a value typed outside its range in the field the user is
    // still in, is never stored: the user corrects it first. The field keeps what was typed.
    const FieldProblem problem = FindFieldProblem(this, FunctionNumericFields(this));
    // The typed text is saved because CheckEditRanges may change the field; it is put back
    // afterwards so the user sees what has to be corrected.
    const QString typed = problem ? problem.field->text() : QString();
    CheckEditRanges(this);
    if (problem) problem.field->setText(typed);
    const int32_t number = ChosenNumber();
    // Starting from the shown record keeps the parts no control covers, so the comparison below
    // finds only what the controls changed.
    FunctionRecord working = EditBuffer[0];
    const bool readable = !problem && ReadFunctionRecord(this, working);
    // Unreadable input counts as a change, so it is not passed over as unedited. Another number
    // counts too: a new function has -1, so any valid number makes it changed even if no field was
    // touched.
    const bool changed =
        !readable || std::memcmp(&working, &EditBuffer[0], sizeof working) != 0 || number != EditFunctionNumber;
    const CloseDecision decision = DecideClose(modalResult, ClosedByButton, changed, 329);
    const bool store = decision.store;
    bool canClose = decision.canClose;
    // Both failures matter only when the decision is to store; leaving without storing is not held
    // up by a bad field or a missing number.
    if (store && !readable) {
        ShowFieldProblem(problem);
        canClose = false;
    } else if (store && number < 0) {
        GetPrompts().MessageBox(MsgKind::Error, u"", SectionText(kErrNoFreeNumber, u"ERR_HOST", 80), MsgButtons::Ok);
        canClose = false;
    } else if (store) {
        // The image is written first because the rows are rebuilt after it and must include the
        // new record. EditFunctionNumber then names the slot just stored, which for a new function
        // replaces the -1.
        CurrentImage.Functions[number] = working;
        RebuildFunctionRows();
        EditFunctionNumber = number;
        EditorStoredFlag = 1;
    }
    // Reset on every path, also when the dialog stays open, so the next close attempt is not taken
    // for a button press.
    ClosedByButton = false;
    return canClose;
}
