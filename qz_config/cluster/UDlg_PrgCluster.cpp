// The cluster editor's form: its controls, creation, activation with the list of free bases,
// the close protocol and the choice of the status bar by the window state.
#include "cluster/UDlg_PrgCluster.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ModeCodes.h"
#include "config/ui/FunctionGrid.h"
#include "editors/ProgramState.h"
#include "editors/UDlg_Program.h"
#include "function/EditorFields.h"
#include "function/UDlg_PrgFunction.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "main/TStatusBar.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/MotionButtons.h"
#include "texts/ui/QtPrompts.h"

TDlg_PrgCluster* Dlg_PrgCluster = nullptr;
int32_t LastClusterModeIndex = -1;

namespace {

constexpr int kFormWidth = 880;
constexpr int kFormHeight = 530;
constexpr int kRow = 24;       // height of an edit or list
constexpr int kCaption = 32;   // a field's caption: room for two lines
constexpr int kFieldTop = 56;  // the row of fields in each panel
constexpr int kBarHeight = 22;

// The columns of the R and L rows and of the command buttons.
constexpr int kSideX[6] = {8, 124, 240, 356, 514, 640};
constexpr int kButtonX = 766;

// Builds the controls of the form at their design places.
struct FormBuilder {
    // A panel across the form.
    static QFrame* Panel(QWidget* form, const char* name, int y, int h)
    {
        auto* p = new QFrame(form);
        p->setObjectName(QString::fromLatin1(name));
        p->setFrameShape(QFrame::StyledPanel);
        p->setGeometry(6, y, kFormWidth - 12, h);
        return p;
    }
    static QLabel* Title(QWidget* panel, const char* name, int tag)
    {
        auto* l = new QLabel(QString::fromLatin1(name), panel);
        l->setObjectName(QString::fromLatin1(name));
        l->setProperty("tag", tag);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setGeometry(8, 4, 500, 18);
        return l;
    }
    static QLabel* Caption(QWidget* panel, const char* name, int tag, int x, int w)
    {
        auto* l = new QLabel(QString::fromLatin1(name), panel);
        l->setObjectName(QString::fromLatin1(name));
        l->setProperty("tag", tag);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        l->setGeometry(x, 22, w, kCaption);
        return l;
    }
    static QComboBox* List(QWidget* panel, const char* name, int x, int w)
    {
        auto* c = new QComboBox(panel);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(false);
        c->setGeometry(x, kFieldTop, w, kRow);
        return c;
    }
    // A numeric edit with the form's range (replaced at every activation).
    static TExtendEdit* Number(QWidget* panel, const char* name, int x, int w, bool integer, double min, double max)
    {
        auto* e = new TExtendEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        e->SetEditStyle(integer ? TExtendEdit::esInteger : TExtendEdit::esFloat);
        e->SetDecimalPlaces(integer ? 0 : 2);
        e->SetAlertActive(false);
        e->Alert()->SetColor(clRed);
        e->SetRangeMinValue(min);
        e->SetRangeMaxValue(max);
        e->SetRangeEnforce(true);
        e->SetValue(0);
        e->setGeometry(x, kFieldTop, w, kRow);
        return e;
    }
    static QPushButton* Button(QWidget* parent, const char* name, int tag, const char* text, int x, int y, int w)
    {
        auto* b = new QPushButton(QString::fromLatin1(text), parent);
        b->setObjectName(QString::fromLatin1(name));
        if (tag) b->setProperty("tag", tag);
        b->setAutoDefault(false);
        b->setGeometry(x, y, w, 28);
        return b;
    }
};

// One R or L row: the same controls with their own names.
struct SideRow {
    QLabel **title, **objectLabel, **angleLabel, **toleranceLabel, **intensityLabel, **counterLabel, **alarmLabel;
    TExtendEdit **object, **angle, **tolerance, **counter, **alarm;
    QComboBox** intensity;
    QPushButton **clear, **start, **teach;
    const char* names[16];
};

void BuildSide(QFrame* panel, int titleTag, const SideRow& s)
{
    const char* const* n = s.names;
    *s.title = FormBuilder::Title(panel, n[0], titleTag);
    *s.objectLabel = FormBuilder::Caption(panel, n[1], 56, kSideX[0], 108);
    *s.object = FormBuilder::Number(panel, n[2], kSideX[0], 100, false, 0.01, 500);
    *s.angleLabel = FormBuilder::Caption(panel, n[3], 57, kSideX[1], 108);
    *s.angle = FormBuilder::Number(panel, n[4], kSideX[1], 100, false, 0.01, 500);
    *s.toleranceLabel = FormBuilder::Caption(panel, n[5], 58, kSideX[2], 108);
    *s.tolerance = FormBuilder::Number(panel, n[6], kSideX[2], 100, false, 0.01, 10);
    *s.intensityLabel = FormBuilder::Caption(panel, n[7], 59, kSideX[3], 150);
    *s.intensity = FormBuilder::List(panel, n[8], kSideX[3], 150);
    *s.counterLabel = FormBuilder::Caption(panel, n[9], 241, kSideX[4], 118);
    *s.counter = FormBuilder::Number(panel, n[10], kSideX[4], 110, true, -100, 20000);
    (*s.counter)->SetRangeEnforce(false);
    (*s.counter)->setEnabled(false);  // shows the record's counter; only Clear changes it
    *s.clear = FormBuilder::Button(panel, n[11], 0, "Clear", kSideX[4], 84, 110);
    *s.alarmLabel = FormBuilder::Caption(panel, n[12], 61, kSideX[5], 118);
    *s.alarm = FormBuilder::Number(panel, n[13], kSideX[5], 110, true, -100, 200000);
    *s.start = FormBuilder::Button(panel, n[14], 20, "Start", kButtonX, 22, 94);
    *s.teach = FormBuilder::Button(panel, n[15], 21, "Teach", kButtonX, 56, 94);
    // The row buttons repeat the captions of the cluster's own Start and Teach, whose
    // accelerators they leave to them.
    (*s.start)->setProperty("plainCaption", true);
    (*s.teach)->setProperty("plainCaption", true);
}

void AddDiskTexts(QComboBox* box, std::initializer_list<int16_t> numbers)
{
    for (int16_t n : numbers) box->addItem(ToQString(GetDiskText(n, false)));
}

void FillIntensities(QComboBox* box)
{
    box->clear();
    box->addItem(ToQString(GetDiskText(239, false)));
    for (int k = 2; k <= 7; ++k) box->addItem(QString::number(k));
    box->addItem(ToQString(GetDiskText(240, false)));
}

}  // namespace

TDlg_PrgCluster::TDlg_PrgCluster(QWidget* owner) : TEditorDialog(owner)
{
    Dlg_PrgCluster = this;
    setObjectName(QStringLiteral("Dlg_PrgCluster"));
    setWindowTitle(QStringLiteral("Dlg_PrgCluster"));
    BuildForm();
    BindEvents();
    FormCreate();
    InstallServiceEntries({&ProgramDialogServices.ClusterEditor, &ProgramDialogServices.ClusterEditorStatusBar,
                           &ProgramDialogServices.ShowClusterEditor});
}

TDlg_PrgCluster::~TDlg_PrgCluster()
{
    if (Dlg_PrgCluster == this) Dlg_PrgCluster = nullptr;
}

void TDlg_PrgCluster::BuildForm()
{
    resize(kFormWidth, kFormHeight);

    PN_FuncDef = FormBuilder::Panel(this, "PN_FuncDef", 6, 114);
    QWidget* p = PN_FuncDef;
    Label2 = FormBuilder::Title(p, "Label2", 284);
    L_Number = FormBuilder::Caption(p, "L_Number", 50, 8, 100);
    CB_TS_ToolNr = FormBuilder::List(p, "CB_TS_ToolNr", 8, 94);
    // The opening number lies over the list's text and leaves its drop-down button free.
    EB_InitToolNr = new QLineEdit(p);
    EB_InitToolNr->setObjectName(QStringLiteral("EB_InitToolNr"));
    EB_InitToolNr->setEnabled(false);
    EB_InitToolNr->setGeometry(8, kFieldTop, 76, kRow);
    EB_InitToolNr->setProperty("overlay", true);
    EB_InitToolNr->raise();
    Label24 = FormBuilder::Caption(p, "Label24", 51, 116, 130);
    EB_TS_ToolName = new QLineEdit(p);
    EB_TS_ToolName->setObjectName(QStringLiteral("EB_TS_ToolName"));
    EB_TS_ToolName->setGeometry(116, kFieldTop, 130, kRow);
    Label8 = FormBuilder::Caption(p, "Label8", 52, 254, 170);
    CB_TS_Mode = FormBuilder::List(p, "CB_TS_Mode", 254, 170);
    L_BackMode = FormBuilder::Caption(p, "L_BackMode", 244, 432, 190);
    CB_TS_BackMode = FormBuilder::List(p, "CB_TS_BackMode", 432, 190);
    CHB_TS_BackModeKO = new QCheckBox(QStringLiteral("Stop at KO"), p);
    CHB_TS_BackModeKO->setObjectName(QStringLiteral("CHB_TS_BackModeKO"));
    CHB_TS_BackModeKO->setGeometry(432, 84, 190, 22);
    L_BackAngle = FormBuilder::Caption(p, "L_BackAngle", 73, 630, 120);
    EB_TS_BackAngle = FormBuilder::Number(p, "EB_TS_BackAngle", 630, 110, false, 0.01, 270);
    BN_Start = FormBuilder::Button(p, "BN_Start", 20, "Start", kButtonX, 22, 94);
    BN_Teach = FormBuilder::Button(p, "BN_Teach", 21, "Teach", kButtonX, 56, 94);

    Panel2 = FormBuilder::Panel(this, "Panel2", 124, 118);
    BuildSide(Panel2, 285,
              {&Label1,
               &L_TS_ObjectAngle,
               &Label11,
               &Label12,
               &Label13,
               &Label14,
               &Label25,
               &EB_TS_ObjectAngle,
               &EB_TS_Angle,
               &EB_TS_Tolerance,
               &EB_TS_Counter,
               &EB_TS_AlarmCounter,
               &CB_TS_Intensity,
               &BN_Clear,
               &BN_Start_R,
               &BN_Teach_R,
               {"Label1", "L_TS_ObjectAngle", "EB_TS_ObjectAngle", "Label11", "EB_TS_Angle", "Label12",
                "EB_TS_Tolerance", "Label13", "CB_TS_Intensity", "Label14", "EB_TS_Counter", "BN_Clear", "Label25",
                "EB_TS_AlarmCounter", "BN_Start_R", "BN_Teach_R"}});
    Panel3 = FormBuilder::Panel(this, "Panel3", 246, 118);
    BuildSide(Panel3, 286,
              {&Label19,
               &L_TS_OBjectAngleX,
               &Label4,
               &Label6,
               &Label7,
               &Label9,
               &Label10,
               &EB_TS_ObjectAngleX,
               &EB_TS_AngleX,
               &EB_TS_ToleranceX,
               &EB_TS_CounterX,
               &EB_TS_AlarmCounterX,
               &CB_TS_IntensityX,
               &BN_ClearX,
               &BN_Start_L,
               &BN_Teach_L,
               {"Label19", "L_TS_OBjectAngleX", "EB_TS_ObjectAngleX", "Label4", "EB_TS_AngleX", "Label6",
                "EB_TS_ToleranceX", "Label7", "CB_TS_IntensityX", "Label9", "EB_TS_CounterX", "BN_ClearX", "Label10",
                "EB_TS_AlarmCounterX", "BN_Start_L", "BN_Teach_L"}});

    P_OutputSettings = FormBuilder::Panel(this, "P_OutputSettings", 368, 86);
    p = P_OutputSettings;
    Label5 = FormBuilder::Title(p, "Label5", 77);
    const int outX[4] = {8, 222, 436, 650};
    QLabel** outLabels[4] = {&Label15, &Label16, &Label17, &Label18};
    QComboBox** outLists[4] = {&CB_TS_Out1_Funktion, &CB_TS_Out2_Funktion, &CB_TS_Out3_Funktion, &CB_TS_Out4_Funktion};
    const char* outLabelNames[4] = {"Label15", "Label16", "Label17", "Label18"};
    const char* outListNames[4] = {"CB_TS_Out1_Funktion", "CB_TS_Out2_Funktion", "CB_TS_Out3_Funktion",
                                   "CB_TS_Out4_Funktion"};
    for (int k = 0; k < 4; ++k) {
        *outLabels[k] = FormBuilder::Caption(p, outLabelNames[k], 62 + k, outX[k], 200);
        *outLists[k] = FormBuilder::List(p, outListNames[k], outX[k], 200);
    }

    BN_Close = FormBuilder::Button(this, "BN_Close", 28, "&Ok", 6, 462, 110);
    BN_Close->setDefault(true);  // Enter presses OK
    BN_Cancel = FormBuilder::Button(this, "BN_Cancel", 29, "&Cancel", 124, 462, 110);
    BN_SetDefault = FormBuilder::Button(this, "BN_SetDefault", 30, "Set default", 242, 462, 180);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, kFormHeight - kBarHeight, kFormWidth, kBarHeight);
    StatusBar1->setVisible(false);
}

void TDlg_PrgCluster::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The status bar runs along the bottom edge at every size.
    StatusBar1->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
}

void TDlg_PrgCluster::BindEvents()
{
    // Only what the user does runs a handler: lists report `activated`, buttons `clicked`.
    connect(CB_TS_ToolNr, &QComboBox::activated, this, [this](int) { CB_TS_ToolNrChange(); });
    connect(CB_TS_Mode, &QComboBox::activated, this, [this](int) { CB_TS_ModeChange(); });
    connect(CB_TS_BackMode, &QComboBox::activated, this, [this](int) { CB_TS_BackModeChange(); });
    for (TExtendEdit* e : {EB_TS_Tolerance, EB_TS_ToleranceX}) {
        connect(e, &TExtendEdit::entered, this, [this] { EB_TS_ToleranceExit(); });
        connect(e, &TExtendEdit::exited, this, [this] { EB_TS_ToleranceExit(); });
    }
    connect(BN_Start, &QPushButton::clicked, this, [this] { BN_StartClick(); });
    connect(BN_Teach, &QPushButton::clicked, this, [this] { BN_TeachClick(); });
    connect(BN_Start_R, &QPushButton::clicked, this, [this] { BN_Start_RClick(); });
    connect(BN_Teach_R, &QPushButton::clicked, this, [this] { BN_Teach_RClick(); });
    connect(BN_Start_L, &QPushButton::clicked, this, [this] { BN_Start_LClick(); });
    connect(BN_Teach_L, &QPushButton::clicked, this, [this] { BN_Teach_LClick(); });
    // The buttons that move the scanner take only a plain press.
    for (QPushButton* b : {BN_Start, BN_Teach, BN_Start_R, BN_Teach_R, BN_Start_L, BN_Teach_L}) GuardMotionButton(b);
    connect(BN_Clear, &QPushButton::clicked, this, [this] { BN_ClearClick(); });
    connect(BN_ClearX, &QPushButton::clicked, this, [this] { BN_ClearXClick(); });
    connect(BN_SetDefault, &QPushButton::clicked, this, [this] { BN_SetDefaultClick(); });
    BindFrameEvents(BN_Close, BN_Cancel);
    LimitNameTyping(EB_TS_ToolName, &NameBefore);

    StatusHub& hub = StatusHub::Instance();
    // The taught angles come back into the object angles of the R (0) and L (1) rows.
    connect(&hub, &StatusHub::ClusterObjectAngle, this, [this](int field, double value) {
        (field == 0 ? EB_TS_ObjectAngle : EB_TS_ObjectAngleX)->SetValue(value);
    });
    // The device's teach permission changed: the Teach buttons follow while this dialog is the
    // one the user works in.
    connect(&hub, &StatusHub::TeachPermissionChanged, this, [this] {
        if (QApplication::activeModalWidget() == this) EnableClusterButtons(this, -1);
    });
}

void TDlg_PrgCluster::FormCreate()
{
    LocalizeForm(this);
    LastClusterModeIndex = -1;
    CB_TS_Mode->clear();
    AddDiskTexts(CB_TS_Mode, {122, 120});
    CB_TS_BackMode->clear();
    AddDiskTexts(CB_TS_BackMode, {123});
    CHB_TS_BackModeKO->setText(ToQString(GetDiskText(178, false)));
    AddDiskTexts(CB_TS_BackMode, {124, 126, 127, 128});
    for (QComboBox* c : {CB_TS_Out1_Funktion, CB_TS_Out2_Funktion, CB_TS_Out3_Funktion, CB_TS_Out4_Funktion})
        FillOutputFunctionItems(c);
    FillIntensities(CB_TS_Intensity);
    FillIntensities(CB_TS_IntensityX);
    FitFormToTexts(this);
    // The window can grow, never shrink below what its texts need.
    setMinimumSize(size());
    ScaleStatusBar(StatusBar1, uint16_t(width() + 2));
    SaveStatusPanelWidths(*StatusBar1, SavedPanelWidths, SavedStatusBarWidth);
}

void TDlg_PrgCluster::FormActivate()
{
    SetClusterEditRanges(this);
    EB_InitToolNr->setEnabled(true);
    CB_TS_ToolNr->setEnabled(true);
    EB_InitToolNr->setVisible(true);

    // The bases that may take the cluster: the free ones and the one being changed. The last
    // base of the records in use is not offered.
    CB_TS_ToolNr->clear();
    int32_t firstFree = -1;
    for (int32_t n = 0; n < HighestClusterBase(); n += 4) {
        bool free = true;
        for (int k = 0; k < 4; ++k) free = free && CurrentImage.Functions[n + k].Used == 0;
        if (free || n == EditFunctionNumber) CB_TS_ToolNr->addItem(QString::number(n));
        if (free && firstFree < 0) {
            firstFree = n;
            CB_TS_ToolNr->setCurrentIndex(CB_TS_ToolNr->count() - 1);
        }
    }

    int32_t opening = 0;
    if (EditFunctionNumber == -1) {
        setWindowTitle(ToQString(GetDiskText(287, true)));
        if (IsFirstFunctionCluster()) {
            opening = firstFree;
            EB_InitToolNr->setText(QString::number(opening));
        } else {
            // While function 0 is no cluster, a new cluster takes functions 0 to 3.
            EB_InitToolNr->setText(QStringLiteral("0"));
            EB_InitToolNr->setEnabled(false);
            CB_TS_ToolNr->setCurrentIndex(CB_TS_ToolNr->findText(QStringLiteral("0")));
            CB_TS_ToolNr->setEnabled(false);
        }
    } else {
        setWindowTitle(ToQString(GetDiskText(288, true)));
        if (EditFunctionNumber >= 0 && EditFunctionNumber < FUNCTION_RECORD_COUNT)
            EditBuffer[0] = CurrentImage.Functions[EditFunctionNumber];
        CB_TS_ToolNr->setCurrentIndex(CB_TS_ToolNr->findText(QString::number(EditFunctionNumber)));
        EB_InitToolNr->setText(QString::number(EditFunctionNumber));
        opening = EditFunctionNumber;
    }

    ShowClusterRecords(this, EditBuffer);
    EnableClusterButtons(this, int32_t(uint16_t(opening)));
    ClosedByButton = false;
    EB_TS_ToleranceExit();
    CB_TS_ModeChange();
    // The return angle follows the return mode just shown, also when the mode step had nothing
    // to do.
    CB_TS_BackModeChange();
    // The return and output controls belong to the families that have them.
    for (QWidget* w : {static_cast<QWidget*>(L_BackMode), static_cast<QWidget*>(CB_TS_BackMode),
                       static_cast<QWidget*>(CHB_TS_BackModeKO), static_cast<QWidget*>(L_BackAngle),
                       static_cast<QWidget*>(EB_TS_BackAngle), static_cast<QWidget*>(P_OutputSettings)})
        w->setVisible(!FamilyFlag40);
    // The cursor goes into the first field that takes typed text, the name, with its text
    // selected: the number list takes no text (and its focus mark lies under the number shown
    // over it), so what the user typed there was lost and Enter stored an empty name.
    EB_TS_ToolName->setFocus(Qt::OtherFocusReason);
    EB_TS_ToolName->selectAll();
}

void TDlg_PrgCluster::CB_TS_ToolNrChange() { EB_InitToolNr->setVisible(false); }

bool TDlg_PrgCluster::FormCloseQuery(int modalResult)
{
    int32_t number = -1;
    const bool isBase = ReadClusterNumber(this, number);
    // A field without a number, or a value typed outside its range in the field the user is
    // still in, is never stored: the user corrects it first. The field keeps what was typed.
    const FieldProblem problem = FindFieldProblem(this, ClusterNumericFields(this));
    const QString typed = problem ? problem.field->text() : QString();
    CheckEditRangesWord(this);
    if (problem) problem.field->setText(typed);
    FunctionRecord work[kEditBufferRecords];
    StartClusterRecords(work);
    const bool readable = !problem && ReadClusterRecords(this, work);
    const bool changed =
        !readable || !isBase || std::memcmp(work, EditBuffer, sizeof work) != 0 || number != EditFunctionNumber;
    const CloseDecision decision = DecideClose(modalResult, ClosedByButton, changed, 329);
    const bool store = decision.store;
    bool canClose = decision.canClose;
    if (store && !readable) {
        ShowFieldProblem(problem);
        canClose = false;
    } else if (store && !isBase) {
        ShowNoClusterBase();
        canClose = false;
    } else if (store) {
        for (int k = 0; k < kEditBufferRecords; ++k) CurrentImage.Functions[number + k] = work[k];
        RebuildFunctionRows();
        EditFunctionNumber = number;
        EditorStoredFlag = 1;
    }
    ClosedByButton = false;
    return canClose;
}
