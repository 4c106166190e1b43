// The area dialog: the warning and error windows of one function, with example values and the
// close protocol that restores the values it was opened with.
#include "function/UDlg_Area.h"

#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "Colors.h"
#include "TextEdit.h"
#include "config/ConfigState.h"
#include "function/AreaExamples.h"
#include "function/AreaPictures.h"
#include "function/EditorFields.h"
#include "function/UDlg_PrgFunction.h"
#include "link/MainLoopState.h"
#include "texts/Conversions.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "texts/ui/CloseQuestion.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"

// Null until the constructor has run; BN_AreaClick does nothing as long as it is.
TDlg_Area* Dlg_Area = nullptr;
// Values at opening, in the index order that GetAreaValues and SetAreaValues share. FormCloseQuery
// compares with them and restores them.
AreaValues AreaSnapshot{};
AreaValues AreaCloseValues{};
// Mode and mirror flag are taken afresh by FormActivate at each opening and feed the example
// values.
int32_t AreaFunctionMode = 0;
int32_t AreaMirrorFlag = 0;

namespace {

constexpr int kPictureX = 128, kPictureY = 8, kPictureWidth = 520, kPictureHeight = 356;
constexpr int kEditWidth = 94;
// Left edges of the edit row, in row order 2b, 1b, object angle, 1a, 2a.
constexpr int kColumn[5] = {141, 241, 341, 441, 541};
// 8 + 356 + 6 puts the row at y = 370; the label rows are placed relative to it.
constexpr int kEditRowY = kPictureY + kPictureHeight + 6;

TExtendEdit* AreaEdit(QWidget* parent, const char* name, int column, TColor colour)
{
    auto* e = new TExtendEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetEditStyle(TExtendEdit::esFloat);
    e->SetDecimalPlaces(2);
    // FindFieldProblem passes over fields whose range is not enforced, so the check while typing
    // depends on this.
    e->SetRangeEnforce(true);
    e->SetAlertActive(false);
    e->SetValue(0);
    e->setGeometry(kColumn[column], kEditRowY, kEditWidth, 24);
    e->Range()->SetColor(colour);  // the field keeps this colour at every refresh
    return e;
}

QLabel* RowLabel(QWidget* parent, const char* name, int tag, int x, int y, int w)
{
    auto* l = new QLabel(QString::fromLatin1(name), parent);
    l->setObjectName(QString::fromLatin1(name));
    if (tag) l->setProperty("tag", tag);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(true);
    l->setGeometry(x, y, w, 20);
    return l;
}

int32_t Hundredths(const TExtendEdit* e) { return DoubleToHundredths(e->GetValue()); }

}  // namespace

TDlg_Area::TDlg_Area(QWidget* owner) : TCloseQueryDialog(owner)
{
    Dlg_Area = this;
    setObjectName(QStringLiteral("Dlg_Area"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(660, 520);

    // Centres of the edits, measured from the picture's left edge so that the drawing lines up
    // with the fields below: 141 + 47 - 128 = 60 for the first, then 160, 260, 360 and 460.
    const std::array<int, 5> centres = {
        kColumn[0] + kEditWidth / 2 - kPictureX, kColumn[1] + kEditWidth / 2 - kPictureX,
        kColumn[2] + kEditWidth / 2 - kPictureX, kColumn[3] + kEditWidth / 2 - kPictureX,
        kColumn[4] + kEditWidth / 2 - kPictureX};
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(DrawAreaPicture(false, centres, kPictureWidth, kPictureHeight));
    Image1->setGeometry(kPictureX, kPictureY, kPictureWidth, kPictureHeight);
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(DrawAreaPicture(true, centres, kPictureWidth, kPictureHeight));
    // Both pictures lie on the same spot; CB_AreaRelChange shows exactly one of them.
    Image2->setGeometry(kPictureX, kPictureY, kPictureWidth, kPictureHeight);

    EB_Area_2b = AreaEdit(this, "EB_Area_2b", 0, clRed);
    EB_Area_1b = AreaEdit(this, "EB_Area_1b", 1, clYellow);
    EB_ObjectAngle = AreaEdit(this, "EB_ObjectAngle", 2, clWindow);
    EB_Area_1a = AreaEdit(this, "EB_Area_1a", 3, clYellow);
    EB_Area_2a = AreaEdit(this, "EB_Area_2a", 4, clRed);
    const int labelY = kEditRowY + 28, sideY = labelY + 20, exampleY = sideY + 22;
    L_Area_2b = RowLabel(this, "L_Area_2b", 447, kColumn[0] - 3, labelY, kEditWidth + 6);
    L_Area_1b = RowLabel(this, "L_Area_1b", 446, kColumn[1] - 3, labelY, kEditWidth + 6);
    L_ObjectAngle = RowLabel(this, "L_ObjectAngle", 56, kColumn[2] - 3, labelY, kEditWidth + 6);
    L_Area_1a = RowLabel(this, "L_Area_1a", 446, kColumn[3] - 3, labelY, kEditWidth + 6);
    L_Area_2a = RowLabel(this, "L_Area_2a", 447, kColumn[4] - 3, labelY, kEditWidth + 6);
    // The side labels complete the captions above them: 1a and 1b share one text, as do 2a and 2b.
    Label1 = RowLabel(this, "Label1", 449, kColumn[0] - 3, sideY, kEditWidth + 6);
    Label2 = RowLabel(this, "Label2", 449, kColumn[1] - 3, sideY, kEditWidth + 6);
    Label3 = RowLabel(this, "Label3", 448, kColumn[3] - 3, sideY, kEditWidth + 6);
    Label4 = RowLabel(this, "Label4", 448, kColumn[4] - 3, sideY, kEditWidth + 6);
    L_Absolute = RowLabel(this, "L_Absolute", 0, 8, exampleY, 126);
    L_Absolute->setText(QStringLiteral("Example Values:"));
    L_Absolute->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_Abs_2b = RowLabel(this, "L_Abs_2b", 225, kColumn[0] - 3, exampleY, kEditWidth + 6);
    L_Abs_1b = RowLabel(this, "L_Abs_1b", 225, kColumn[1] - 3, exampleY, kEditWidth + 6);
    L_Abs_1a = RowLabel(this, "L_Abs_1a", 225, kColumn[3] - 3, exampleY, kEditWidth + 6);
    L_Abs_2a = RowLabel(this, "L_Abs_2a", 225, kColumn[4] - 3, exampleY, kEditWidth + 6);

    CB_AreaRel = new QComboBox(this);
    CB_AreaRel->setObjectName(QStringLiteral("CB_AreaRel"));
    CB_AreaRel->setGeometry(8, kEditRowY, 126, 24);

    BN_Close = new QPushButton(QStringLiteral("OK"), this);
    BN_Close->setObjectName(QStringLiteral("BN_Close"));
    BN_Close->setProperty("tag", 28);
    // Enter presses OK. Cancel has autoDefault off below, so that it does not become the default
    // button when it gets the focus.
    BN_Close->setDefault(true);
    BN_Close->setGeometry(441, 482, 94, 28);
    BN_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    BN_Cancel->setObjectName(QStringLiteral("BN_Cancel"));
    BN_Cancel->setProperty("tag", 29);
    BN_Cancel->setAutoDefault(false);
    BN_Cancel->setGeometry(541, 482, 94, 28);

    BindCloseButtons(BN_Close, BN_Cancel);
    // activated reports only the user's choice. An index set in code does not refresh the
    // examples, which is why FormActivate calls CB_AreaRelChange itself.
    connect(CB_AreaRel, &QComboBox::activated, this, [this](int) { CB_AreaRelChange(); });
    for (TExtendEdit* e : {EB_Area_2b, EB_Area_1b, EB_ObjectAngle, EB_Area_1a, EB_Area_2a})
        connect(e, &TExtendEdit::exited, this, [this] { EB_ObjectAngleExit(); });
    // Comes last because it fills the list and sets the texts of controls that must exist by then.
    FormCreate();
}

void TDlg_Area::FormCreate()
{
    LocalizeForm(this);
    CB_AreaRel->clear();
    // The order of the items is fixed: index 1 counts as relative and index 0 is the kind whose
    // limits may be crosswise.
    CB_AreaRel->addItem(ToQString(GetDiskText(231, false)));
    CB_AreaRel->addItem(ToQString(GetDiskText(232, false)));
    FitFormToTexts(this);
}

// The caller fills the fields before this call, since FormActivate takes their contents as the
// state to return to.
int TDlg_Area::ShowModal()
{
    FormActivate();
    return exec();
}

void TDlg_Area::FormActivate()
{
    for (TExtendEdit* e : {EB_Area_1a, EB_Area_1b, EB_Area_2a, EB_Area_2b}) {
        e->SetDecimalPlaces(2);
        e->SetRangeMinValue(0);
        e->SetRangeMaxValue(327.67);
    }
    EB_ObjectAngle->SetDecimalPlaces(2);
    EB_ObjectAngle->SetRangeMinValue(0);
    EB_ObjectAngle->SetRangeMaxValue(10000);
    GetAreaValues(this, AreaSnapshot);
    // The same two conditions as in AreaLimitsCrosswise, but without regard to the kind of area.
    AreaMirrorFlag = ((CurrentImage.Header.SetupFlag & 1) && !MainFlags.LinearPreset) ? 1 : 0;
    AreaFunctionMode = Dlg_PrgFunction ? Dlg_PrgFunction->ShownModeCode() : 0;
    // Must follow the mirror flag and the mode, from which the examples and the picture are
    // chosen.
    CB_AreaRelChange();
    ClosedByButton = false;
}

// Of the five edits only the object angle enters the examples; the limits typed do not change
// them. The results come in the order 2b, 1b, 1a, 2a, as the columns stand from left to right.
void TDlg_Area::CalcExampleValues(bool relative)
{
    const auto v = ExampleAreaValues(relative, AreaFunctionMode, AreaMirrorFlag, EB_ObjectAngle->GetValue());
    ShowExampleValues(v[0], v[1], v[2], v[3]);
}

void TDlg_Area::ShowExampleValues(double v2b, double v1b, double v1a, double v2a)
{
    L_Abs_2b->setText(FormatExampleValue(v2b));
    L_Abs_1b->setText(FormatExampleValue(v1b));
    L_Abs_1a->setText(FormatExampleValue(v1a));
    L_Abs_2a->setText(FormatExampleValue(v2a));
}

void TDlg_Area::CB_AreaRelChange()
{
    CalcExampleValues(CB_AreaRel->currentIndex() == 1);
    // The first picture belongs to mode 4 with list index 0 alone; every other case, an empty
    // selection included, shows the second.
    const bool plain = CB_AreaRel->currentIndex() == 0 && AreaFunctionMode == 4;
    Image1->setVisible(plain);
    Image2->setVisible(!plain);
}

void TDlg_Area::EB_ObjectAngleExit() { CalcExampleValues(CB_AreaRel->currentIndex() == 1); }

// Listed from left to right, so that of several fields without a number the leftmost is reported.
// The side is added to the caption because the kind alone would name two fields.
std::vector<NumericField> TDlg_Area::NumericFields() const
{
    const auto caption = [](const QLabel* kind, const QLabel* side) {
        return LabelCaption(kind) + QLatin1Char(' ') + LabelCaption(side);
    };
    return {
        {EB_Area_2b, caption(L_Area_2b, Label1)},      {EB_Area_1b, caption(L_Area_1b, Label2)},
        {EB_ObjectAngle, LabelCaption(L_ObjectAngle)}, {EB_Area_1a, caption(L_Area_1a, Label3)},
        {EB_Area_2a, caption(L_Area_2a, Label4)},
    };
}

// Decides whether the dialog may close and which values it leaves behind. Keeping the input closes
// it only without a field problem; StayOpen holds it open; the remaining decisions put the opening
// values back and let it close.
bool TDlg_Area::FormCloseQuery(int modalResult)
{
    // A field without a number, or a value typed outside its range in the field the user is
    // still in, is never taken: the user corrects it first. The field keeps what was typed.
    const FieldProblem problem = FindFieldProblem(this, NumericFields());
    // Saved before CheckEditRanges and put back after it, so that the user finds the faulty text
    // as typed, whatever the range check made of it.
    const QString typed = problem ? problem.field->text() : QString();
    CheckEditRanges(this);
    if (problem) problem.field->setText(typed);
    GetAreaValues(this, AreaCloseValues);
    // A field problem counts as a change on its own, since the value read from such a field might
    // happen to equal the snapshot. The comparison is in hundredths, the unit of the record.
    const bool changed = problem || AreaCloseValues != AreaSnapshot;
    bool canClose = true;
    const InPlaceClose decision = DecideInPlaceClose(modalResult, ClosedByButton, changed, 250);
    if (decision == InPlaceClose::Keep && problem) {
        ShowFieldProblem(problem);
        canClose = false;
    } else if (decision == InPlaceClose::StayOpen) {
        canClose = false;
    } else if (decision != InPlaceClose::Keep) {
        // Needed although the dialog closes: BN_AreaClick copies the fields back in any case, so
        // cancelling works only by restoring them here.
        SetAreaValues(this, AreaSnapshot);
        if (decision == InPlaceClose::Discard) BN_Cancel->setFocus();
    }
    // Also cleared when the dialog stays open, so that the next attempt to close is not taken for
    // a button press.
    ClosedByButton = false;
    return canClose;
}

void GetAreaValues(const TDlg_Area* d, AreaValues& v)
{
    v[0] = Hundredths(d->EB_ObjectAngle);
    v[1] = Hundredths(d->EB_Area_1a);
    v[2] = Hundredths(d->EB_Area_1b);
    v[3] = Hundredths(d->EB_Area_2a);
    v[4] = Hundredths(d->EB_Area_2b);
    // May be -1 when nothing is selected; SetAreaValues then restores the empty selection.
    v[5] = d->CB_AreaRel->currentIndex();
}

// The index order must match GetAreaValues, or a cancelled edit would swap limits.
void SetAreaValues(TDlg_Area* d, AreaValues v)
{
    d->EB_ObjectAngle->SetValue(HundredthsToDouble(v[0]));
    d->EB_Area_1a->SetValue(HundredthsToDouble(v[1]));
    d->EB_Area_1b->SetValue(HundredthsToDouble(v[2]));
    d->EB_Area_2a->SetValue(HundredthsToDouble(v[3]));
    d->EB_Area_2b->SetValue(HundredthsToDouble(v[4]));
    d->CB_AreaRel->setCurrentIndex(v[5]);
}

// Tells whether the dialog's a and b limits stand for the function editor's b and a limits. This
// holds only for list index 0, so the answer can change while the dialog is open.
bool AreaLimitsCrosswise(int areaKind)
{
    return (CurrentImage.Header.SetupFlag & 1) && !MainFlags.LinearPreset && areaKind == 0;
}

void TDlg_PrgFunction::BN_AreaClick()
{
    TDlg_Area* a = Dlg_Area;
    if (!a) return;
    // B. In.
    const int32_t code = ShownModeCode();
    a->setWindowTitle(ToQString(GetDiskText(code == 4 ? 228 : 276, true)) + QStringLiteral(" Configuration"));
    // In mode 4 the object angle is hidden, yet it is still copied in and back.
    a->EB_ObjectAngle->setVisible(code != 4);
    a->L_ObjectAngle->setVisible(code != 4);
    a->EB_ObjectAngle->SetValue(EB_TS_ObjectAngle->GetValue());
    // Set before the limits, because the choice between straight and crosswise reads this index.
    a->CB_AreaRel->setCurrentIndex(CB_TS_AreaRel->currentIndex());
    TExtendEdit* mine[4] = {EB_TS_Area_1a, EB_TS_Area_1b, EB_TS_Area_2a, EB_TS_Area_2b};
    TExtendEdit* straight[4] = {a->EB_Area_1a, a->EB_Area_1b, a->EB_Area_2a, a->EB_Area_2b};
    TExtendEdit* crosswise[4] = {a->EB_Area_1b, a->EB_Area_1a, a->EB_Area_2b, a->EB_Area_2a};
    // Crosswise, the editor's 1a goes into the dialog's 1b and its 2a into 2b, and the other way
    // round.
    TExtendEdit** theirs = AreaLimitsCrosswise(a->CB_AreaRel->currentIndex()) ? crosswise : straight;
    for (int k = 0; k < 4; ++k) theirs[k]->SetValue(mine[k]->GetValue());
    a->ShowModal();
    // H. Back, whatever way the dialog closed.
    EB_TS_ObjectAngle->SetValue(a->EB_ObjectAngle->GetValue());
    CB_TS_AreaRel->setCurrentIndex(a->CB_AreaRel->currentIndex());
    // Chosen again, as the user may have switched the kind: opened crosswise with index 0 and
    // closed with index 1, the limits come back straight.
    theirs = AreaLimitsCrosswise(a->CB_AreaRel->currentIndex()) ? crosswise : straight;
    for (int k = 0; k < 4; ++k) mine[k]->SetValue(theirs[k]->GetValue());
    // Forces a complete layout, since CB_TS_ModeChange returns early for the mode it laid out
    // last. With -1 neither of its branches that reset the return value runs, so that value
    // survives.
    LastModeIndex = -1;
    layoutMade_ = false;
    CB_TS_ModeChange();
}
