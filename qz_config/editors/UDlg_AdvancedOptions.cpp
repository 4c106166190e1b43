/*
 * Shows eighteen settings in a modal dialog and decides, when it closes, whether the edits stay or
 * the earlier values return. The values live in the controls: GetAdvancedValues reads them into an
 * array and SetAdvancedValues writes such an array back. ShowModal takes a snapshot before the
 * dialog runs, and closing passes through done() and FormCloseQuery, which keeps the edits,
 * restores the snapshot or refuses to close. A change of the scanning mode takes effect at once,
 * as it rebuilds the function rows without waiting for OK.
 */
#include "editors/UDlg_AdvancedOptions.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "TextEdit.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "link/DeviceIdentity.h"
#include "texts/Conversions.h"
#include "texts/ErrorInfo.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"

// The dialog built last; null until the first one is constructed.
TDlg_AdvancedOptions* Dlg_AdvancedOptions = nullptr;

namespace {

// Common start for the number edits: two decimals and an enforced range. Callers adjust what
// differs afterwards. The parent owns the edit, so nothing here deletes it.
TExtendEdit* FloatEdit(QWidget* parent, const char* name, int x, int y, double min, double max)
{
    auto* e = new TExtendEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetEditStyle(TExtendEdit::esFloat);
    e->SetDecimalPlaces(2);
    e->SetRangeEnforce(true);
    e->SetAlertActive(false);
    e->SetRangeMinValue(min);
    e->SetRangeMaxValue(max);
    e->SetValue(0.0);
    e->setGeometry(x, y, 90, 22);
    return e;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, 160, 20);
    return l;
}

TRadioGroup* Group(QWidget* parent, const char* name, const char* title, const QStringList& items, int x, int y, int w,
                   int h)
{
    auto* g = new TRadioGroup(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setTitle(QString::fromLatin1(title));
    g->setItems(items);
    g->setGeometry(x, y, w, h);
    return g;
}

// Stored form of the two-decimal edits: 12.5 becomes 1250. HundredthsToDouble is the way back in
// SetAdvancedValues.
int32_t Hundredths(const TExtendEdit* e) { return DoubleToHundredths(e->GetValue()); }
// Cuts toward zero instead of rounding: 12.9 gives 12 and -12.9 gives -12.
int32_t Whole(const TExtendEdit* e) { return int32_t(std::trunc(e->GetValue())); }

}  // namespace

// Creates the controls with built-in English texts and first ranges, then connects them.
// FormCreate runs at the end because it needs the controls to exist; it replaces texts and narrows
// some of the ranges given here.
TDlg_AdvancedOptions::TDlg_AdvancedOptions(QWidget* owner) : QDialog(owner)
{
    Dlg_AdvancedOptions = this;
    setObjectName(QStringLiteral("Dlg_AdvancedOptions"));
    setWindowTitle(QStringLiteral("Advanced Options"));
    setModal(true);
    setFixedSize(560, 470);

    // Left column: the movement limits.
    L_GS_CrashFreeArea = Label(this, "L_GS_CrashFreeArea", "Crash-Free Area", 10, 10);
    L_GS_CrashFreeArea->setProperty("tag", 247);
    EB_GS_CrashFreeArea = FloatEdit(this, "EB_GS_CrashFreeArea", 10, 30, -100, 360);
    RBG_GS_CrashFreeArea = Group(this, "RBG_GS_CrashFreeArea", "", {"xabsolute", "xrelative"}, 10, 54, 120, 60);
    L_GS_ToolChangeTime = Label(this, "L_GS_ToolChangeTime", "Tool Change Time", 10, 120);
    L_GS_ToolChangeTime->setProperty("tag", 254);
    EB_GS_ToolChangeTime = FloatEdit(this, "EB_GS_ToolChangeTime", 10, 140, -100, 360);
    // This edit holds a whole number, unlike the others from FloatEdit, so it is read with Whole
    // and written back without scaling.
    EB_GS_ToolChangeTime->SetEditStyle(TExtendEdit::esInteger);
    EB_GS_ToolChangeTime->SetDecimalPlaces(0);
    L_Position1 = Label(this, "L_Position1", "Position 1", 10, 170);
    L_Position1->setProperty("tag", 233);
    EB_GS_Position1 = FloatEdit(this, "EB_GS_Position1", 10, 190, -100, 360);
    L_Position2 = Label(this, "L_Position2", "Position 2", 10, 220);
    L_Position2->setProperty("tag", 234);
    EB_GS_Position2 = FloatEdit(this, "EB_GS_Position2", 10, 240, 0.01, 360);
    L_LimitPosition = Label(this, "L_LimitPosition", "Limit Position", 10, 270);
    L_LimitPosition->setProperty("tag", 275);
    EB_GS_LimitPosition = FloatEdit(this, "EB_GS_LimitPosition", 10, 290, 0.01, 360);
    L_GS_HomePosOffset = Label(this, "L_GS_HomePosOffset", "Home Position Offset", 10, 320);
    L_GS_HomePosOffset->setProperty("tag", 253);
    EB_GS_HomePosOffset = FloatEdit(this, "EB_GS_HomePosOffset", 10, 340, -100, 360);
    Label1 = Label(this, "Label1", "Minimum Teach Position", 180, 10);
    Label1->setProperty("tag", 459);
    EB_GS_MinTeachPos = FloatEdit(this, "EB_GS_MinTeachPos", 180, 30, -100, 360);
    Label2 = Label(this, "Label2", "Preposition Offset", 180, 60);
    Label2->setProperty("tag", 460);
    EB_GS_PrepositionOffset = FloatEdit(this, "EB_GS_PrepositionOffset", 180, 80, -100, 360);
    L_ToleranceOffset = Label(this, "L_ToleranceOffset", "Tolerance Offset", 180, 110);
    L_ToleranceOffset->setProperty("tag", 451);
    EB_GS_ToleranceOffset = FloatEdit(this, "EB_GS_ToleranceOffset", 180, 130, -100, 360);

    // The choices.
    RBG_PrepositionIntensity = Group(this, "RBG_PrepositionIntensity", "Preposition Intensity",
                                     {"Standard", "Very Slow", "Slow", "Long Wand"}, 180, 160, 170, 110);
    RBG_PrepositionIntensity->setProperty("tag", 310);
    RBG_ScanningMode =
        Group(this, "RBG_ScanningMode", "Scanning Mode", {"Normal", "Vibration Tolerant", "Fast"}, 180, 275, 170, 90);
    RBG_ScanningMode->setProperty("tag", 306);
    RBG_HomePosVariant = Group(this, "RBG_HomePosVariant", "Home Position", {"Normal", "Push"}, 360, 10, 180, 60);
    RBG_HomePosVariant->setProperty("tag", 312);
    RBG_KoDetection =
        Group(this, "RBG_KoDetection", "KO Detection", {"Return Immediately", "Return At Object"}, 360, 75, 180, 60);
    RBG_KoDetection->setProperty("tag", 313);
    RBG_GoBackMonitoring = Group(this, "RBG_GoBackMonitoring", "Go Back Monitoring", {"Off", "On"}, 360, 140, 180, 60);
    RBG_GoBackMonitoring->setProperty("tag", 23);
    RBG_GS_TeachCntClear =
        Group(this, "RBG_GS_TeachCntClear", "Counter Clear By Teach", {"Inactive", "Active"}, 360, 205, 180, 60);
    RBG_GS_TeachCntClear->setProperty("tag", 96);
    RBG_Rescan =
        Group(this, "RBG_Rescan", "Rescan", {"Inactive", "1 Retry", "2 Retries ", "3 Retries"}, 10, 370, 160, 95);
    RBG_Rescan->setProperty("tag", 443);
    RBG_AddTeachCycles = Group(this, "RBG_AddTeachCycles", "Additional Teach Cycles",
                               {"None", "1 Cycle", "2 Cycles ", "3 Cycles ", "4 Cycles "}, 360, 270, 180, 115);
    RBG_AddTeachCycles->setProperty("tag", 462);

    BN_Close = new QPushButton(QStringLiteral("OK"), this);
    BN_Close->setObjectName(QStringLiteral("BN_Close"));
    BN_Close->setProperty("tag", 28);
    // Enter presses the default button, so it closes the dialog with the edits kept.
    BN_Close->setDefault(true);
    BN_Close->setGeometry(360, 430, 85, 28);
    BN_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    BN_Cancel->setObjectName(QStringLiteral("BN_Cancel"));
    BN_Cancel->setProperty("tag", 29);
    BN_Cancel->setGeometry(455, 430, 85, 28);

    // The mark must be set before done(), because done() runs the close query that reads it.
    connect(BN_Close, &QPushButton::clicked, this, [this] {
        BN_CloseClick();
        done(ADV_RESULT_OK);
    });
    connect(BN_Cancel, &QPushButton::clicked, this, [this] {
        BN_CancelClick();
        done(ADV_RESULT_CANCEL);
    });
    // Every change of the choice runs the handler: by the user, by loading the configuration
    // and by a restore; a click on the item already chosen changes nothing and runs nothing.
    connect(RBG_ScanningMode, &TRadioGroup::changed, this, [this](int) { RBG_ScanningModeClick(); });

    FormCreate();
}

void TDlg_AdvancedOptions::FormCreate()
{
    LocalizeForm(this);
    // Set after LocalizeForm, so that this caption is the one that stays.
    setWindowTitle(WindowCaption(ToQString(GetDiskText(331, true))));
    // Each call gives the number of items and then one text number per item, in item order. A
    // group that gains an item needs both changed here as well as its list in the constructor.
    SetItemTexts(RBG_PrepositionIntensity, 4, 334, 335, 333, 423);
    SetItemTexts(RBG_KoDetection, 2, 336, 337);
    SetItemTexts(RBG_ScanningMode, 3, 256, 338, 339);
    SetItemTexts(RBG_GS_TeachCntClear, 2, 100, 101);
    SetItemTexts(RBG_HomePosVariant, 2, 256, 340);
    SetItemTexts(RBG_GoBackMonitoring, 2, 256, 311);
    SetItemTexts(RBG_GS_CrashFreeArea, 2, 231, 232);
    // The ranges below replace those from the constructor. In hundredths the limits are 32767 and,
    // for the preposition offset, also -32767, which fit a signed 16-bit number.
    EB_GS_MinTeachPos->SetDecimalPlaces(2);
    EB_GS_MinTeachPos->SetRangeMinValue(0);
    EB_GS_MinTeachPos->SetRangeMaxValue(327.67);
    EB_GS_PrepositionOffset->SetDecimalPlaces(2);
    EB_GS_PrepositionOffset->SetRangeMinValue(-327.67);
    EB_GS_PrepositionOffset->SetRangeMaxValue(327.67);
    FitFormToTexts(this);
}

// Callers need this instead of a bare exec(), which would skip the snapshot: a cancel would then
// write back the values of the previous opening, or zeros at the first one.
int TDlg_AdvancedOptions::ShowModal()
{
    FormActivate();
    return exec();
}

// Prepares one opening: enables the controls that the device family supports and records the
// values to return to. A disabled control keeps its value and still takes part in the snapshot and
// the comparison.
void TDlg_AdvancedOptions::FormActivate()
{
    Activating = true;
    // Either family flag switches this first group off. The casts below give the list one common
    // type, which the loop over it requires.
    const bool standard = !FamilyFlag10 && !FamilyFlag40;
    for (QWidget* w : {static_cast<QWidget*>(EB_GS_CrashFreeArea), static_cast<QWidget*>(RBG_GS_CrashFreeArea),
                       static_cast<QWidget*>(L_GS_CrashFreeArea), static_cast<QWidget*>(EB_GS_ToolChangeTime),
                       static_cast<QWidget*>(L_GS_ToolChangeTime), static_cast<QWidget*>(EB_GS_Position1),
                       static_cast<QWidget*>(L_Position1), static_cast<QWidget*>(EB_GS_Position2),
                       static_cast<QWidget*>(L_Position2), static_cast<QWidget*>(RBG_GoBackMonitoring)})
        w->setEnabled(standard);
    // These depend on FamilyFlag10 alone: with only FamilyFlag40 set they stay enabled while the
    // group above is disabled.
    for (QWidget* w : {static_cast<QWidget*>(EB_GS_LimitPosition), static_cast<QWidget*>(L_LimitPosition),
                       static_cast<QWidget*>(RBG_PrepositionIntensity), static_cast<QWidget*>(RBG_HomePosVariant),
                       static_cast<QWidget*>(RBG_KoDetection)})
        w->setEnabled(!FamilyFlag10);
    // The reverse case: only FamilyFlag40 disables the tolerance offset, so it stays available
    // when just FamilyFlag10 is set.
    EB_GS_ToleranceOffset->setEnabled(!FamilyFlag40);
    L_ToleranceOffset->setEnabled(!FamilyFlag40);
    RBG_Rescan->setEnabled(true);
    RBG_AddTeachCycles->setEnabled(true);
    // Taken from the controls as they stand, so the settings must be loaded into them before
    // ShowModal is called.
    GetAdvancedValues(this, AdvancedSnapshot);
    ClosedByButton = false;
    Activating = false;
}

// Publishes the new mode first, then rebuilds the rows, then refills the grid from them; refilling
// earlier would show the old rows.
void TDlg_AdvancedOptions::RBG_ScanningModeClick()
{
    ScanningModeItemIndex = RBG_ScanningMode->itemIndex();
    // Item 2 is the fast mode. The warning only informs: the choice stands and the rows are
    // rebuilt after it.
    if (ScanningModeItemIndex == 2 && !Activating) ShowErrorEx(34, KIND_WARNING, ERR_HOST, 0, 0, 0);
    RebuildFunctionRows();
    // The callback may not be installed, and calling an empty std::function throws.
    if (RefillFunctionGrid) RefillFunctionGrid();
}

// Both handlers only leave the mark; the closing itself is done by the connected lambdas, so
// calling a handler alone does not end the dialog.
void TDlg_AdvancedOptions::BN_CloseClick() { ClosedByButton = true; }
void TDlg_AdvancedOptions::BN_CancelClick() { ClosedByButton = true; }

// Settles what the controls hold after closing. For example, Position 1 goes from 10.00 to 12.50,
// so 1000 is compared with 1250: OK keeps 12.50, the Cancel button restores 10.00, and the
// window's close button asks first.
bool TDlg_AdvancedOptions::FormCloseQuery(int modalResult)
{
    // Runs before the values are read, so a correction made by the range check is part of the
    // comparison.
    CheckEditRanges(this);
    bool canClose = true;
    GetAdvancedValues(this, CurrentValues);
    // Compared in stored form, so a difference that disappears in hundredths does not count as a
    // change.
    const bool changed = CurrentValues != AdvancedSnapshot;
    if (modalResult == ADV_RESULT_OK) {
        // Controls kept.
    } else if (modalResult == ADV_RESULT_CANCEL && !ClosedByButton && changed) {
        const MsgResult answer =
            GetPrompts().MessageBox(MsgKind::Question, u"", DiskText(250, false), MsgButtons::YesNoCancel);
        // Cancel leaves the dialog open with the edits untouched. Yes closes and keeps them; any
        // other answer closes and restores the snapshot.
        if (answer == MsgResult::Cancel)
            canClose = false;
        else if (answer != MsgResult::Yes)
            SetAdvancedValues(this, AdvancedSnapshot);
    } else {
        // Reached by the Cancel button, or by another way of closing when nothing was changed; in
        // the latter case equal values are written back.
        SetAdvancedValues(this, AdvancedSnapshot);
    }
    // The mark holds for one attempt to close, so a later one is judged afresh.
    ClosedByButton = false;
    return canClose;
}

// QDialog sends accept(), reject() and the window's close button through this method, so none of
// them passes the query by. When it refuses, the base method is not called and the modal loop goes
// on.
void TDlg_AdvancedOptions::done(int result)
{
    if (FormCloseQuery(result)) QDialog::done(result);
}

void TDlg_AdvancedOptions::keyPressEvent(QKeyEvent* event)
{
    // Escape is the cancel button's key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog's own handling would call reject() without the mark and so raise the question
        // about changes. Clicking the button sets the mark, and the snapshot returns without a
        // question.
        BN_Cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The position in the array is the only link between a value and its control. SetAdvancedValues
// must use the same order and scaling, so a new setting has to be added to both and to the array's
// size.
void GetAdvancedValues(const TDlg_AdvancedOptions* d, AdvancedValues& v)
{
    v[0] = Hundredths(d->EB_GS_CrashFreeArea);
    // The one edit that is not scaled: 15 is stored as 15, while a position of 15.00 is stored as
    // 1500.
    v[1] = Whole(d->EB_GS_ToolChangeTime);
    v[2] = Hundredths(d->EB_GS_Position1);
    v[3] = Hundredths(d->EB_GS_Position2);
    v[4] = d->RBG_GS_TeachCntClear->itemIndex();
    v[5] = d->RBG_ScanningMode->itemIndex();
    v[6] = d->RBG_PrepositionIntensity->itemIndex();
    v[7] = d->RBG_GoBackMonitoring->itemIndex();
    v[8] = d->RBG_HomePosVariant->itemIndex();
    v[9] = d->RBG_KoDetection->itemIndex();
    v[10] = d->RBG_GS_CrashFreeArea->itemIndex();
    v[11] = Hundredths(d->EB_GS_LimitPosition);
    v[12] = Hundredths(d->EB_GS_HomePosOffset);
    v[13] = d->RBG_Rescan->itemIndex();
    v[14] = Hundredths(d->EB_GS_MinTeachPos);
    v[15] = Hundredths(d->EB_GS_PrepositionOffset);
    v[16] = Hundredths(d->EB_GS_ToleranceOffset);
    v[17] = d->RBG_AddTeachCycles->itemIndex();
}

// The values come as a copy, so a handler that runs during the writing cannot alter those still to
// be written.
void SetAdvancedValues(TDlg_AdvancedOptions* d, AdvancedValues v)
{
    d->EB_GS_CrashFreeArea->SetValue(HundredthsToDouble(v[0]));
    d->EB_GS_ToolChangeTime->SetValue(double(v[1]));
    d->EB_GS_Position1->SetValue(HundredthsToDouble(v[2]));
    d->EB_GS_Position2->SetValue(HundredthsToDouble(v[3]));
    d->RBG_GS_TeachCntClear->setItemIndex(v[4]);
    // If this changes the mode, RBG_ScanningModeClick runs right here, while the controls written
    // below still hold their old values.
    d->RBG_ScanningMode->setItemIndex(v[5]);
    d->RBG_PrepositionIntensity->setItemIndex(v[6]);
    d->RBG_GoBackMonitoring->setItemIndex(v[7]);
    d->RBG_HomePosVariant->setItemIndex(v[8]);
    d->RBG_KoDetection->setItemIndex(v[9]);
    d->RBG_GS_CrashFreeArea->setItemIndex(v[10]);
    d->EB_GS_LimitPosition->SetValue(HundredthsToDouble(v[11]));
    d->EB_GS_HomePosOffset->SetValue(HundredthsToDouble(v[12]));
    d->RBG_Rescan->setItemIndex(v[13]);
    d->EB_GS_MinTeachPos->SetValue(HundredthsToDouble(v[14]));
    d->EB_GS_PrepositionOffset->SetValue(HundredthsToDouble(v[15]));
    d->EB_GS_ToleranceOffset->SetValue(HundredthsToDouble(v[16]));
    d->RBG_AddTeachCycles->setItemIndex(v[17]);
}
