/*
 * Builds, runs and closes the setup wizards, with the controls and close logic that the methods
 * share. The constructor makes the buttons, the hint and the status bar; the subclass then adds
 * its drawing and fields and calls FormCreate, which trims the form, resets it and registers it
 * with ProgramDialogServices. ShowModal takes a snapshot of the inputs and the header's reference
 * angle before it starts the modal loop. Results live as text in the result panels until the
 * buttons or reject() reach CloseBy, where FormCloseQuery compares them with the snapshot and
 * CurrentImage.Header, stores or drops them, and may refuse to close.
 */
#include "setup/SetupWizard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "TextEdit.h"
#include "config/ConfigImage.h"
#include "editors/SetupTeach.h"
#include "editors/UDlg_Program.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "main/TStatusBar.h"
#include "setup/SetupDrawing.h"
#include "texts/Conversions.h"
#include "texts/ErrorInfo.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/MotionButtons.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TPanel.h"

TDlg_Setup_1Tool_M1* Dlg_Setup_1Tool_M1 = nullptr;
TDlg_Setup_1Tool_M2* Dlg_Setup_1Tool_M2 = nullptr;
TDlg_Setup_3Tool* Dlg_Setup_3Tool = nullptr;

namespace {
constexpr int kClientWidth = 792;
constexpr int kStatusBarHeight = 20;
// In the edits' unit; 10000.00 is 1000000 hundredths, the same bound as SETUP_TOOL_LENGTH_LIMIT
// and SETUP_VERT_DISTANCE_MAX.
constexpr double kInputLimit = 10000.0;
constexpr int kTopMargin = 12;  // above the first of the picture and the controls

QPushButton* Button(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    // Enter is decided by the wizard itself (Calculate in an input field), never by a default
    // button that follows the focus.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

// Leaves Image1 unset and the four buttons at 0, 0: the subclass must create the drawing and place
// the buttons before FormCreate, which uses both. The height given here is provisional, since
// RemoveTopBand may reduce it.
TSetupWizard::TSetupWizard(QWidget* owner, const char* name, int clientHeight) : QDialog(owner)
{
    setObjectName(QString::fromLatin1(name));
    setModal(true);
    setFixedSize(kClientWidth, clientHeight);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    setFont(f);

    BN_Clear = Button(this, "BN_Clear", "C&lear", 0, 0, 123, 40);
    BN_Clear->setProperty("tag", 413);
    BN_Calculate = Button(this, "BN_Calculate", "Calculate", 0, 0, 123, 40);
    BN_Calculate->setProperty("tag", 196);
    BN_Close = Button(this, "BN_Close", "&Ok", 0, 0, 100, 40);
    BN_Close->setProperty("tag", 28);
    BN_Cancel = Button(this, "BN_Cancel", "&Cancel", 0, 0, 100, 40);
    BN_Cancel->setProperty("tag", 29);
    L_Hint = new QLabel(QStringLiteral("L_Hint"), this);
    L_Hint->setObjectName(QStringLiteral("L_Hint"));
    L_Hint->setWordWrap(true);
    L_Hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, clientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    AttachStatusBar(StatusBar1);

    // The lambdas call the virtual methods at click time, when the subclass is fully built, so
    // they reach its overrides although they are connected in the base constructor.
    connect(BN_Calculate, &QPushButton::clicked, this, [this] { BN_CalculateClick(); });
    connect(BN_Clear, &QPushButton::clicked, this, [this] { Reset(); });
    connect(BN_Close, &QPushButton::clicked, this, [this] {
        // Must be set before CloseBy: Cancel and the close box pass the same modal result, and
        // this flag is all that tells FormCloseQuery which of them it was.
        ClosedByButton = true;
        CloseBy(SETUP_RESULT_OK);
    });
    connect(BN_Cancel, &QPushButton::clicked, this, [this] {
        ClosedByButton = true;
        CloseBy(SETUP_RESULT_CANCEL);
    });
    // Every setup result re-evaluates the Calculate buttons of all three wizards.
    connect(&StatusHub::Instance(), &StatusHub::UpdateCalculateButtons, this, [this] { UpdateCalculateButton(); });
}

// method_ stays -1 until FormCreate, so a wizard that was never registered has nothing to
// withdraw. The comparison with `this` leaves the entry alone when another wizard has taken the
// slot since. The reset callback has to go as well, because it captures `this` and would otherwise
// call into a destroyed object.
TSetupWizard::~TSetupWizard()
{
    if (method_ < 0 || ProgramDialogServices.SetupWizards[size_t(method_)] != this) return;
    ProgramDialogServices.SetupWizards[size_t(method_)] = nullptr;
    std::function<void()>* resets[3] = {&ProgramDialogServices.ResetSetupM1, &ProgramDialogServices.ResetSetupM2,
                                        &ProgramDialogServices.ResetSetup3Tool};
    *resets[method_] = nullptr;
}

void TSetupWizard::FormCreate(int method)
{
    // The bar's height is read after scaling, so its lower edge meets the form's even if scaling
    // changed it. RemoveTopBand later moves the bar together with the other children.
    ScaleStatusBar(StatusBar1, uint16_t(width()));
    StatusBar1->move(0, height() - StatusBar1->height());
    std::u16string hint;
    JoinStatTexts(hint, 3, 57, 60, 61);
    L_Hint->setText(QString::fromStdU16String(hint));
    LocalizeForm(this);
    // The captions and fields stand on the drawing by design.
    Image1->setProperty("overlay", true);
    RemoveTopBand();
    FitFormToTexts(this);
    for (TExtendEdit* e : InputEdits()) {
        e->Range()->SetValue(1, -kInputLimit);
        e->Range()->SetValue(2, kInputLimit);
    }
    Reset();
    // Set before ShowCaption, which does nothing while the method is out of range. The number also
    // indexes SetupWizards and the reset callbacks, so the order M1, M2, 3Tool must stay the same
    // here, in the destructor and in kMethodNames.
    method_ = method;
    ShowCaption();
    ProgramDialogServices.SetupWizards[size_t(method)] = this;
    std::function<void()>* resets[3] = {&ProgramDialogServices.ResetSetupM1, &ProgramDialogServices.ResetSetupM2,
                                        &ProgramDialogServices.ResetSetup3Tool};
    *resets[method] = [this] { Reset(); };
}

void TSetupWizard::RemoveTopBand()
{
    // The drawing begins where its picture does; the wizard begins a margin above the first of
    // the picture and its controls, everything below moves up by the empty band, the status bar
    // with it.
    Image1->CutTop(Image1->ContentTop());
    int top = height();
    // Child windows are skipped because their positions are not relative to this form. For
    // example, a drawing at 50 with 30 empty pixels now starts at 80; if no control stands higher,
    // the band is 80 - 12 = 68 and everything moves up by 68. A button still at 0, 0 would make
    // the band -12 and nothing would move.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isWindow()) top = std::min(top, w->y());
    const int band = top - kTopMargin;
    if (band <= 0) return;
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isWindow()) w->move(w->x(), w->y() - band);
    setFixedSize(width(), height() - band);
}

void TSetupWizard::TabChain(std::initializer_list<QWidget*> widgets)
{
    // Links neighbours pairwise from front to back, so three widgets give two links; Qt needs the
    // pairs set in this order for the chain to hold.
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
}

// The activation has to come first, as the close query compares against the snapshot it takes.
// Returns the modal result given to CloseBy, SETUP_RESULT_OK or SETUP_RESULT_CANCEL.
int TSetupWizard::ShowModal()
{
    FormActivate();
    return exec();
}

void TSetupWizard::UpdateCalculateButton() { BN_Calculate->setEnabled(CheckInputs(0) == 1); }

void TSetupWizard::ShowCaption()
{
    // The names the Setup page gives the three methods.
    static const char* const kMethodNames[3] = {"1 Tool Setup Mode 1", "1 Tool Setup Mode 2", "3 Tool Setup"};
    if (method_ < 0 || method_ > 2) return;
    setWindowTitle(WindowCaption(ToQString(DiskText(145, false))) + QStringLiteral(" / ") +
                   QString::fromLatin1(kMethodNames[method_]));
}

void TSetupWizard::FormActivate()
{
    ShowCaption();
    UpdateCalculateButton();
    // Comes before the snapshot so that values filled in from the header count as unchanged; the
    // other way round, merely opening and closing the wizard could look like an edit.
    FillFromHeader();
    savedInputs_.clear();
    for (const TExtendEdit* e : InputEdits()) savedInputs_.push_back(e->GetValue());
    savedRefAngle90_ = CurrentImage.Header.RefAngle90;
    ClosedByButton = false;
}

bool TSetupWizard::FormCloseQuery(int modalResult)
{
    bool canClose = true;
    // Runs before the edits are compared, so the comparison sees the values as this check leaves
    // them.
    CheckEditRanges(this);
    int32_t vd = 0, rtl = 0, ra = 0;
    ReadResults(vd, rtl, ra);
    const bool complete = ResultsComplete();
    ConfigHeader& header = CurrentImage.Header;

    bool inputsAsActivated = true;
    const QList<TExtendEdit*> edits = InputEdits();
    // Exact comparison of doubles is enough here, as both sides come from GetValue without
    // arithmetic between. An edit beyond the end of the snapshot counts as changed.
    for (int i = 0; i < edits.size(); ++i)
        if (size_t(i) >= savedInputs_.size() || edits[i]->GetValue() != savedInputs_[size_t(i)])
            inputsAsActivated = false;
    bool nothingChanged = inputsAsActivated && ra == savedRefAngle90_;
    // Complete results whose distance or reference length differ from the header are news,
    // even when the reference angle came out as stored.
    if (complete && (vd != header.VertDistance || rtl != header.RefToolLength)) nothingChanged = false;
    if (nothingChanged) return true;

    // Writes the three values together, so the header never mixes an old distance with a new
    // angle. It is called only when the results are complete.
    auto store = [&] {
        header.VertDistance = vd;
        header.RefToolLength = rtl;
        header.RefAngle90 = ra;
    };
    // Applies to Ok as well: Yes closes without storing anything, any other answer keeps the
    // wizard open.
    if (!complete) {
        std::u16string text;
        JoinStatTexts(text, 2, 54, 55);
        canClose = GetPrompts().MessageBox(MsgKind::Warning, u"", text, MsgButtons::YesNo) == MsgResult::Yes;
    } else {
        // With complete results, Ok stores without asking and the Cancel button falls through both
        // branches, closing with the header untouched. The close box asks only if a value differs:
        // Yes stores and closes, No closes, and anything else keeps the wizard open.
        const bool changed = header.VertDistance != vd || header.RefToolLength != rtl || header.RefAngle90 != ra;
        if (modalResult == SETUP_RESULT_OK) {
            store();
        } else if (modalResult == SETUP_RESULT_CANCEL && !ClosedByButton && changed) {
            switch (GetPrompts().MessageBox(MsgKind::Question, u"", DiskText(352, false), MsgButtons::YesNoCancel)) {
            case MsgResult::Yes: store(); break;
            case MsgResult::No: break;
            default: canClose = false; break;
            }
        }
    }
    // If the wizard stays open, a flag left set would make the next use of the close box pass for
    // the Cancel button and skip the question. The early return above leaves it as it is;
    // FormActivate clears it for the next showing.
    ClosedByButton = false;
    return canClose;
}

// When the query refuses, done() is not called and the modal loop simply goes on.
void TSetupWizard::CloseBy(int modalResult)
{
    if (FormCloseQuery(modalResult)) QDialog::done(modalResult);
}

// QDialog routes both Escape and the close box through reject(), so this one override puts both
// under the close query.
void TSetupWizard::reject()
{
    ClosedByButton = false;
    CloseBy(SETUP_RESULT_CANCEL);
}

void TSetupWizard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A focused button is pressed; in an input field Enter means Calculate, never Ok.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (!button) button = BN_Calculate;
        // A disabled button swallows the key: the event is accepted either way, so QDialog does
        // not go on to look for a default button.
        if (button->isEnabled()) button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

TExtendEdit* TSetupWizard::InputEdit(const char* name, int x, int y, int width)
{
    auto* e = new TExtendEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->SetEditStyle(TExtendEdit::esFloat);
    e->SetDecimalPlaces(2);
    e->SetAlertActive(false);
    e->SetRangeEnforce(true);
    // These limits last only until FormCreate, which widens them to plus or minus kInputLimit for
    // the edits that InputEdits lists; an edit missing from that list keeps them.
    e->SetRangeMinValue(-100);
    e->SetRangeMaxValue(655.35);
    e->SetValue(1.0);
    e->setGeometry(x, y, width, 24);
    return e;
}

namespace {
TPanel* ColouredPanel(QWidget* parent, const char* name, int x, int y, int w, int h, const QColor& colour)
{
    auto* panel = new TPanel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(x, y, w, h);
    // Without this a child widget does not paint its palette's window colour and the panel would
    // show the form's white.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    return panel;
}
}  // namespace

TPanel* TSetupWizard::ResultPanel(const char* name, int x, int y, int width, int height)
{
    // Money green: a result.
    return ColouredPanel(this, name, x, y, width, height, QColor(0xC0, 0xDC, 0xC0));
}

TPanel* TSetupWizard::AnglePanel(const char* name, int x, int y, int width, int height)
{
    TPanel* panel = ColouredPanel(this, name, x, y, width, height, Qt::yellow);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

QLabel* TSetupWizard::Caption(const char* name, const char* text, int x, int y, int width, int height,
                              const char* colour)
{
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, width, height);
    l->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(QLatin1String(colour)));
    return l;
}

QPushButton* TSetupWizard::TeachButton(const char* name, int x, int y, int width, int height)
{
    QPushButton* b = Button(this, name, "Teach", x, y, width, height);
    MakeCompactButton(b);  // as narrow as the design beside its field
    GuardMotionButton(b);  // the teach scan moves the scanner
    return b;
}

TPanel* TSetupWizard::BuildOneTool(TOneToolControls& c, const TOneToolPlaces& p)
{
    Image1 = new TSetupDrawing(TSetupDrawing::Kind(p.drawingKind), this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(50, 50, 520, p.drawingHeight);
    // A new child is stacked above its older siblings, so the drawing would cover the
    // constructor's buttons and hint where they overlap; lowering it puts it behind them.
    Image1->lower();

    auto caption = [this](const char* name, const char* text, const QRect& r, const char* colour) {
        return Caption(name, text, r.x(), r.y(), r.width(), r.height(), colour);
    };
    c.Label3 = caption("Label3", "VertDistance", p.vertCaption, p.vertColour);
    c.Label2 = caption("Label2", "RefAngle90", p.angleCaption, kSetupResultColour);
    c.Label2->setProperty("tag", 418);
    c.Label4 = caption("Label4", "xRefToolLength", p.refLengthCaption, p.refLengthColour);
    c.Label4->setProperty("tag", 419);
    c.Label8 = caption("Label8", "Tool Length", p.toolCaption, kSetupInputColour);
    c.EB_ToolLength1 = InputEdit("EB_ToolLength1", p.toolEdit.x(), p.toolEdit.y());
    c.P_ObjAngle1 =
        AnglePanel("P_ObjAngle1", p.anglePanel.x(), p.anglePanel.y(), p.anglePanel.width(), p.anglePanel.height());
    c.P_ObjAngle1->setText(QString());
    TPanel* refAngle = ResultPanel("P_RefAngle90", p.refAnglePanel.x(), p.refAnglePanel.y(), p.refAnglePanel.width(),
                                   p.refAnglePanel.height());
    refAngle->setText(QStringLiteral("P_RefAngle90"));
    c.BN_SU_Teach1 = TeachButton("BN_SU_Teach1", p.teach.x(), p.teach.y(), p.teach.width(), p.teach.height());
    BN_Clear->move(p.clear);
    BN_Calculate->move(p.calculate);
    BN_Close->move(p.close);
    BN_Cancel->move(p.cancel);
    L_Hint->setGeometry(p.hint);

    // Copied because the handlers outlive this call, while `p` and `c` are references that may
    // not; the panel pointer is captured by value for the same reason.
    const int32_t code = p.teachCode;
    connect(c.BN_SU_Teach1, &QPushButton::clicked, this, [code] { QueueSetupTeach(code); });
    // The signal is broadcast through the hub, so the handler keeps only answers for its own tool,
    // given by the low four bits of the teach code: a code of 0x21 accepts `which` equal to 1.
    connect(&StatusHub::Instance(), &StatusHub::SetupObjectAngle, this,
            [panel = c.P_ObjAngle1, code](int which, const QString& text) {
                if (which == (code & 0x0F)) panel->setText(text);
            });
    return refAngle;
}

// A missing value is an empty text, not a zero, so a panel showing a zero counts as filled.
bool TSetupWizard::Empty(const TPanel* panel) { return panel->text().isEmpty(); }

// The panel's text is the stored result, so the close query gets back exactly what was displayed:
// 12.34 reads as 1234.
int32_t TSetupWizard::PanelHundredths(const TPanel* panel) { return TextToHundredths(panel->text().toStdU16String()); }

void TSetupWizard::ShowHundredths(TPanel* panel, int32_t value)
{
    panel->setText(QString::fromStdU16String(FormatHundredths(value)));
}

void TSetupWizard::ShowInputsNotReady() { ShowErrorEx(9, KIND_ERROR, ERR_HOST, 0, 0, 0); }

void TSetupWizard::ShowNoSolution() { ShowErrorEx(10, KIND_ERROR, ERR_HOST, 0, 0, 0); }

// Does not check for empty panels; the values may be stored only if ResultsComplete agrees.
void TSetupWizardAllResults::ReadResults(int32_t& vertDistance, int32_t& refToolLength, int32_t& refAngle90) const
{
    vertDistance = PanelHundredths(P_VertDistance);
    refToolLength = PanelHundredths(P_RefToolLength);
    refAngle90 = PanelHundredths(P_RefAngle90);
}

bool TSetupWizardAllResults::ResultsComplete() const
{
    return !Empty(P_VertDistance) && !Empty(P_RefToolLength) && !Empty(P_RefAngle90);
}

void TSetupWizardAllResults::ClearResults()
{
    for (TPanel* p : {P_VertDistance, P_RefAngle90, P_RefToolLength}) p->setText(QString());
}

// On failure the panels are not touched, so the caller must have run ClearResults first; otherwise
// earlier results would stay and the close query could store them. The angle comes before the tool
// length here but after it in ReadResults, and since all are int32_t the compiler does not notice
// a swap.
void TSetupWizardAllResults::ShowCalculation(bool solved, int32_t vertDistance, int32_t refAngle90,
                                             int32_t refToolLength)
{
    if (!solved) {
        ShowNoSolution();
        return;
    }
    ShowHundredths(P_VertDistance, vertDistance);
    ShowHundredths(P_RefAngle90, refAngle90);
    ShowHundredths(P_RefToolLength, refToolLength);
}
