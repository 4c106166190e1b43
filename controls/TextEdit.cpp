/*
 * Implements a numeric line edit whose only store of the number is its text. Setting a value
 * writes plain text, then DisplayControl reads it back and rewrites it in the editing or display
 * format, depending on FInside and FActiveFocus. Each text change and each changed range or alert
 * setting leads to InvalidateDisplay, which recomputes the out-of-range flag and the background.
 * Keys and composed input pass KeyAcceptable first unless the style is esGeneral. Entry sets
 * FInside and shows the editing format; leaving clamps, recolours and reformats before exited is
 * emitted.
 */
#include "TextEdit.h"

#include "NumberText.h"
#include "Registration.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHideEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>

namespace {

QChar DecimalSeparator()
{
    // Asked for on each call, so formatting and parsing follow the current default locale.
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

// A setting of the range or alert object: a changed value is stored and the
// owning edit told; an equal value changes nothing.
template <typename Owner, typename T>
void StoreSetting(Owner& owner, T& field, T value)
{
    if (value != field) {
        field = value;
        owner.UpdateParent();
    }
}

}  // namespace

// ---------------------------------------------------------------- TAlertData

TAlertData::TAlertData(TExtendEdit* Control) : FControl(Control) {}

void TAlertData::Assign(const TAlertData& Source)
{
    FActive = Source.FActive;
    FColor = Source.FColor;
}

void TAlertData::SetActive(bool Value) { StoreSetting(*this, FActive, Value); }

void TAlertData::SetColor(TColor Value) { StoreSetting(*this, FColor, Value); }

void TAlertData::UpdateParent()
{
    if (FControl) FControl->InvalidateDisplay();
}

// ---------------------------------------------------------------- TRangeData

TRangeData::TRangeData(TExtendEdit* Control) : FControl(Control) {}

void TRangeData::Assign(const TRangeData& Source)
{
    FColor = Source.FColor;
    FEnforce = Source.FEnforce;
    FMinValue = Source.FMinValue;
    FMaxValue = Source.FMaxValue;
}

void TRangeData::SetEnforce(bool Value) { StoreSetting(*this, FEnforce, Value); }

void TRangeData::SetColor(TColor Value) { StoreSetting(*this, FColor, Value); }

void TRangeData::SetValue(int Index, double Value)
{
    // Order matters when a range moves upwards: from -100..100 to 200..300, writing 200 first is
    // cut to 100 and ends as 100..300, so the maximum goes first. Lowering the maximum below the
    // minimum pulls the minimum down with it.
    if (Index == 1)
        FMinValue = Value;
    else if (Index == 2)
        FMaxValue = Value;
    if (FMinValue > FMaxValue) FMinValue = FMaxValue;
    UpdateParent();
}

void TRangeData::UpdateParent()
{
    if (FControl) FControl->InvalidateDisplay();
}

// --------------------------------------------------------------- TExtendEdit

TExtendEdit::TExtendEdit(QWidget* parent)
    : QLineEdit(parent), FAlertData(new TAlertData(this)), FRangeData(new TRangeData(this))
{
    // Typed edits and the class's own setText calls both arrive here, so the colour follows the
    // text either way.
    connect(this, &QLineEdit::textChanged, this, &TExtendEdit::Change);
}

TExtendEdit::~TExtendEdit()
{
    // The connection goes before the settings objects, because Change would read them; the null
    // pointers make InvalidateDisplay return early.
    disconnect(this, &QLineEdit::textChanged, this, &TExtendEdit::Change);
    delete FRangeData;
    FRangeData = nullptr;
    delete FAlertData;
    FAlertData = nullptr;
}

double TExtendEdit::ConvNumeric(const QString& text) const
{
    // General text is never read as a number, integer text ends at the separator, and the other
    // styles read one decimal part.
    const int budget = FEditStyle == esGeneral ? -1 : FEditStyle == esInteger ? 0 : 1;
    return NumberText::Parse(text, budget, DecimalSeparator());
}

double TExtendEdit::GetValue() const
{
    switch (FEditStyle) {
    case esGeneral: return 0.0;
    // The text holds the percent figure and Value the fraction: "12,5%" reads as 0.125.
    case esPercentage: return ConvNumeric(text()) / 100.0;
    default: return ConvNumeric(text());
    }
}

void TExtendEdit::SetValue(double Value)
{
    if (FEditStyle != esGeneral) {
        const double shown = FEditStyle == esPercentage ? Value * 100.0 : Value;
        // The text first gets up to 15 digits, but DisplayControl then rounds it to FDecPlaces,
        // and that is what GetValue returns: 1.239 with 2 places in esFloat reads back as 1.24. In
        // esGeneral the number is ignored and the text stays.
        setText(NumberText::Plain(shown, DecimalSeparator()));
    }
    DisplayControl();
}

void TExtendEdit::SetEditStyle(TEditType Value)
{
    // The existing text is reread under the new style, so the shown number survives rather than
    // Value: "50%" reads 0.5, but after a switch to esFloat it reads 50.
    if (Value != FEditStyle) FEditStyle = Value;
    DisplayControl();
}

void TExtendEdit::SetDecimalPlaces(int Value)
{
    Value = std::clamp(Value, 0, 9);
    // Fewer places drop digits for good, since the text is the store: in esFloat 1.25 becomes
    // "1,3" with 1 place, and going back to 2 gives "1,30".
    if (Value != FDecPlaces) FDecPlaces = Value;
    DisplayControl();
}

void TExtendEdit::CheckRange() { EnforceRange(); }

bool TExtendEdit::EnforceRange()
{
    if (!FRangeData->Enforce() || FEditStyle == esGeneral) return false;
    // Bounds are compared with Value, not with the shown figure: for esPercentage a maximum of 1
    // means 100%.
    const double v = GetValue();
    bool clamped = false;
    if (FRangeData->MinValue() > v) {
        SetValue(FRangeData->MinValue());
        clamped = true;
    }
    if (FRangeData->MaxValue() < v) {
        SetValue(FRangeData->MaxValue());
        clamped = true;
    }
    return clamped;
}

void TExtendEdit::Change() { InvalidateDisplay(); }

void TExtendEdit::InvalidateDisplay()
{
    if (!FRangeData || !FAlertData) return;
    InvalidateValue();
    InvalidateVisuals();
}

void TExtendEdit::InvalidateValue()
{
    if (FAlertData->Active() && FEditStyle != esGeneral) {
        const double v = GetValue();
        FOORError = FRangeData->MinValue() > v || FRangeData->MaxValue() < v;
    }
}

void TExtendEdit::InvalidateVisuals()
{
    const double v = GetValue();
    // Computed even while the alert is off, so OORError stays current; only the colour depends on
    // the alert being active.
    FOORError = FRangeData->MinValue() > v || FRangeData->MaxValue() < v;
    const bool alert = FOORError && FAlertData->Active() && FEditStyle != esGeneral;
    SetBackground(alert ? FAlertData->Color() : FRangeData->Color());
}

void TExtendEdit::SetBackground(TColor color)
{
    FColor = color;
    QPalette pal = palette();
    // System colours resolve against the application's palette, not the field's own, whose Base
    // this method overwrites.
    const QColor shown = ColorToQColor(color, QApplication::palette(this));
    // Skipping an equal colour spares a palette change on every keystroke.
    if (pal.color(QPalette::Base) != shown) {
        pal.setColor(QPalette::Base, shown);
        setPalette(pal);
    }
}

void TExtendEdit::DisplayControl()
{
    InvalidateDisplay();
    if (FInside && FActiveFocus)
        DisplayActive();
    else
        DisplayInActive();
}

void TExtendEdit::DisplayActive()
{
    // DoEnter calls this directly, so a field with ActiveFocus off is sent to the display format
    // here even while it has the focus.
    if (!(FActiveFocus && FInside)) {
        DisplayInActive();
        return;
    }
    // The value has to be read before setText replaces the text it comes from.
    const double v = GetValue();
    const QChar sep = DecimalSeparator();
    switch (FEditStyle) {
    case esGeneral: break;
    case esInteger: setText(NumberText::Integer(v)); break;
    case esFloat:
    case esCurrency: setText(NumberText::Fixed(v, FDecPlaces, sep)); break;
    case esPercentage: setText(NumberText::Fixed(v * 100.0, FDecPlaces, sep)); break;
    }
    if (FAutoSelect && FInside) selectAll();
}

void TExtendEdit::DisplayInActive()
{
    const double v = GetValue();
    const QChar sep = DecimalSeparator();
    switch (FEditStyle) {
    case esGeneral: break;
    case esInteger: setText(NumberText::Integer(v)); break;
    case esFloat: setText(NumberText::Fixed(v, FDecPlaces, sep)); break;
    case esCurrency: {
        const QLocale locale;
        // The result must survive being read back: with a comma as separator, "1.234,50 €" parses
        // to 1234.5 because Parse skips the dots, the space and the symbol.
        setText(locale.toCurrencyString(v, locale.currencySymbol(), FDecPlaces));
        break;
    }
    case esPercentage: setText(NumberText::Fixed(v * 100.0, FDecPlaces, sep) + QLatin1Char('%')); break;
    }
    // FInside is true here only for a focused field with ActiveFocus off; LeaveField clears it
    // first, so a field being left isn't selected.
    if (FAutoSelect && FInside) selectAll();
}

bool TExtendEdit::KeyAcceptable(QChar key, bool backspace) const
{
    if (backspace) return true;
    const QChar sep = DecimalSeparator();
    QString accepted = QStringLiteral("0123456789-()");
    switch (FEditStyle) {
    case esGeneral: return true;
    case esInteger: break;
    case esFloat: accepted += sep; break;
    case esCurrency: {
        accepted += sep;
        const QString symbol = QLocale().currencySymbol();
        if (!symbol.isEmpty()) accepted += symbol.front();
        break;
    }
    case esPercentage:
        accepted += sep;
        accepted += QLatin1Char('%');
        break;
    }
    if (!accepted.contains(key)) return false;

    const QString current = text();
    if (current.contains(sep)) {
        if (key == sep) return false;
        // The text after this key: the selection replaced by the key.
        QString candidate = current;
        // Only the part after the separator is limited. With 2 places, a 5 at the end of "12,34"
        // would make 3 decimals and is refused; with the 4 selected it gives "12,35" and passes,
        // as does a digit before the comma.
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        candidate.remove(start, selectedText().size());
        candidate.insert(start, key);
        const int at = candidate.indexOf(sep);
        const int after = at < 0 ? 0 : static_cast<int>(candidate.size()) - at - 1;
        if (after > FDecPlaces) return false;
    }
    return true;
}

void TExtendEdit::keyPressEvent(QKeyEvent* event)
{
    // Later branches either hand the event to QLineEdit or accept it without effect; accepting
    // keeps a refused key from travelling on to the parent widget.
    if (FEditStyle == esGeneral) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (key) {
    case Qt::Key_Backspace: QLineEdit::keyPressEvent(event); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // No character for the field: the line edit leaves these keys to the
        // dialog (default and cancel buttons, focus chain).
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Delete:
        // Makes no character: deletes as usual.
        QLineEdit::keyPressEvent(event);
        return;
    default: break;
    }
    // Windows reports AltGr as Ctrl+Alt, so keys with Alt are left to the character filter below.
    const bool control = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    if (control && key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Ctrl+letter is a control character (paste, cut, undo ...): discarded.
        event->accept();
        return;
    }
    const QString typed = event->text();
    if (typed.isEmpty()) {
        // Arrows, Home, End, function keys and the like make no character.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (typed.size() != 1 || typed.front().category() == QChar::Other_Control || !KeyAcceptable(typed.front(), false)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TExtendEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (FEditStyle == esGeneral) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Composed input passes the key filter one character at a time.
    for (const QChar c : event->commitString()) {
        // Inserting at once lets the next check see the updated text: "1,,5" committed to an empty
        // esFloat field with 2 places becomes "1,5", the second comma being refused.
        if (KeyAcceptable(c, false)) insert(QString(c));
    }
    event->accept();
}

void TExtendEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from a popup or another window finds FInside still set, so half-typed text isn't
    // reformatted and entered isn't repeated.
    if (!FInside) DoEnter();
}

void TExtendEdit::DoEnter()
{
    // Must be set first, because DisplayActive tests it and would otherwise show the display
    // format.
    FInside = true;
    DisplayActive();
    emit entered();
}

void TExtendEdit::focusOutEvent(QFocusEvent* event)
{
    // A popup or another active window takes the focus only for a while:
    // the field has not been left.
    const bool leaving =
        FInside && event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
    // Runs before the base handler, which may emit editingFinished, so listeners already see the
    // clamped and formatted text. The flag is saved beforehand because LeaveField clears FInside.
    if (leaving) LeaveField();
    QLineEdit::focusOutEvent(event);
    if (leaving) DoExit();
}

void TExtendEdit::hideEvent(QHideEvent* event)
{
    // A dialog that closes while the field has the focus takes the focus
    // away for good (a minimised window does not: its hide is spontaneous).
    const bool leaving = FInside && !event->spontaneous();
    // Whichever of the hide and focus-out events comes first does the leaving; the other finds
    // FInside false, so exited is emitted once per visit.
    if (leaving) LeaveField();
    QLineEdit::hideEvent(event);
    if (leaving) DoExit();
}

void TExtendEdit::LeaveField()
{
    // Cleared first so that the SetValue inside EnforceRange uses the display format and selects
    // nothing. With a maximum of 100, "150" becomes "100" and is then recoloured as in range.
    FInside = false;
    EnforceRange();
    InvalidateVisuals();
    // Still needed when nothing was clamped, since EnforceRange then leaves the typed text as it
    // was.
    DisplayInActive();
}

void TExtendEdit::DoExit() { emit exited(); }

namespace Textedit {
void Register()
{
    RegisterComponents(QStringLiteral("TRW_Components"),
                       {{&TExtendEdit::staticMetaObject, QStringLiteral("TextEdit.h"),
                         [](QWidget* parent) -> QWidget* { return new TExtendEdit(parent); }}});
}
}  // namespace Textedit
