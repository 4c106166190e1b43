/*
 * Fills a form's controls with texts of the program's language, steered by the dynamic properties
 * the controls carry. LocalizeForm walks the widget tree once and gives each control its hint,
 * then its caption; the SetItemTexts overloads all pass through ItemTexts, and WindowCaption
 * strips accelerator marks where a text can have none. The range checks reuse the same walk and
 * call the controls by method name, so they need not know their classes.
 */
#include "texts/ui/FormTexts.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>
#include <functional>

#include "texts/Texts.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TPanel.h"
#include "texts/ui/TRadioGroup.h"

namespace {

// Visits every widget below `parent` that belongs to the same window, depth first in
// creation order.
void ForEachControl(QWidget* parent, const std::function<void(QWidget*)>& visit)
{
    // This runs over the live child list, so a visit must not create, delete or reparent siblings.
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Skipping a window cuts off its whole subtree, so the controls of a child dialog are not
        // reached either.
        if (!widget || widget->isWindow()) continue;
        visit(widget);
        ForEachControl(widget, visit);
    }
}

// The leading decimal number of a text as a C library's integer conversion reads it
// (blanks, an optional sign, digits); 0 when there is none.
long LeadingNumber(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i].unicode() - '0');
        // Clamping after each digit keeps v at 10000009 or less, so a long run of digits can't
        // overflow a 32-bit long.
        if (v > 1000000) v = 1000000;  // far beyond any hint number
    }
    return negative ? -v : v;
}

// QTabWidget keeps its pages in an inner QStackedWidget, so a page's tab widget is its
// grandparent. Null for any other widget.
QTabWidget* TabWidgetOfPage(QWidget* w)
{
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (!stack) return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

void LocalizeHint(QWidget* w)
{
    QVariant hint = w->property("hint");
    if (!hint.isValid()) return;
    long n = LeadingNumber(hint.toString());
    // 101 gives text 1 and 32867 gives 32767, the largest int16_t, so the cast below loses
    // nothing.
    if (n < 101 || n > 32867) return;
    QString text = ToQString(GetStatText(int16_t(n - 100)));
    w->setProperty("hint", text);
    w->setToolTip(text);
}

void LocalizeCaption(QWidget* w)
{
    QVariant tagProperty = w->property("tag");
    if (!tagProperty.isValid()) return;
    int32_t tag = tagProperty.toInt();
    if (tag < 20) return;
    // A control that repeats another's caption on the same form ("plainCaption") shows it without
    // the accelerator mark: one key for two controls would press neither.
    const bool plain = w->property("plainCaption").toBool();
    auto caption = [plain](int32_t number) {
        const QString text = ToQString(GetDiskText(int16_t(number), false));
        return plain ? WindowCaption(text) : text;
    };
    int16_t number = static_cast<int16_t>(tag & 0xFFFF);
    // With tag 4196 (0x1064) a button shows text 100 (0x064), a label text 4196. The order counts:
    // a TPanel used as a tab page takes the text itself, and its tab stays unchanged.
    if (auto* b = qobject_cast<QPushButton*>(w))
        b->setText(caption(tag & 0xFFF));
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(caption(number));
    else if (auto* p = qobject_cast<TPanel*>(w))
        p->setText(caption(number));
    else if (QTabWidget* tabs = TabWidgetOfPage(w))
        tabs->setTabText(tabs->indexOf(w), caption(number));
    else if (auto* r = qobject_cast<QRadioButton*>(w))
        r->setText(caption(number));
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(caption(number));
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setText(caption(number));
}

// Works on its own copy of the list. The i <= 9 test guards the ten numbers: a count of 12 on a
// list of 11 replaces items 0 to 9 and keeps item 10.
QStringList ItemTexts(QStringList items, uint16_t count, const int16_t (&numbers)[10])
{
    for (int i = 0; i < count && i < items.size() && i <= 9; ++i) items[i] = ToQString(GetDiskText(numbers[i], true));
    return items;
}

void CheckRanges(QWidget* form)
{
    ForEachControl(form, [](QWidget* w) {
        // Only a slot or invokable method without arguments is found here; other widgets are
        // passed over. The direct call finishes before the walk goes on.
        if (w->metaObject()->indexOfMethod("CheckRange()") >= 0)
            QMetaObject::invokeMethod(w, "CheckRange", Qt::DirectConnection);
    });
}

}  // namespace

void LocalizeForm(QWidget* form)
{
    if (!form) return;
    ForEachControl(form, [](QWidget* w) {
        LocalizeHint(w);
        LocalizeCaption(w);
    });
}

void SetItemTexts(QStringList& items, uint16_t count, int16_t n0, int16_t n1, int16_t n2, int16_t n3, int16_t n4,
                  int16_t n5, int16_t n6, int16_t n7, int16_t n8, int16_t n9)
{
    items = ItemTexts(items, count, {n0, n1, n2, n3, n4, n5, n6, n7, n8, n9});
}

void SetItemTexts(TRadioGroup* group, uint16_t count, int16_t n0, int16_t n1, int16_t n2, int16_t n3, int16_t n4,
                  int16_t n5, int16_t n6, int16_t n7, int16_t n8, int16_t n9)
{
    if (!group) return;
    QStringList items = ItemTexts(group->items(), count, {n0, n1, n2, n3, n4, n5, n6, n7, n8, n9});
    for (int i = 0; i < items.size(); ++i) group->setItemText(i, items[i]);
}

void SetItemTexts(QComboBox* box, uint16_t count, int16_t n0, int16_t n1, int16_t n2, int16_t n3, int16_t n4,
                  int16_t n5, int16_t n6, int16_t n7, int16_t n8, int16_t n9)
{
    if (!box) return;
    QStringList old;
    for (int i = 0; i < box->count(); ++i) old << box->itemText(i);
    // Items from count on are written back as they were, because WindowCaption would strip an "&"
    // that belongs to them.
    QStringList items = ItemTexts(old, count, {n0, n1, n2, n3, n4, n5, n6, n7, n8, n9});
    // A list item has no accelerator: a bracketed key after a Japanese text goes as well.
    for (int i = 0; i < items.size(); ++i) box->setItemText(i, i < count ? WindowCaption(items[i]) : items[i]);
}

// "Save && E&xit" becomes "Save & Exit"; a lone "&" at the end is dropped.
QString WindowCaption(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    // Runs after the marks are gone, so "(&L)" already reads "(L)". The lookbehind wants a
    // non-ASCII character before the bracket, so "Size (A)" stays whole.
    static const QRegularExpression key(
        QStringLiteral("(?<=[^\\x{0}-\\x{7F}])\\s*[(\\x{FF08}][A-Za-z0-9][)\\x{FF09}]"));
    return out.remove(key);
}

void CheckEditRanges(QWidget* form)
{
    if (form) CheckRanges(form);
}

void CheckEditRangesWord(QWidget* form)
{
    if (form) CheckRanges(form);
}

void ClearGridSelection(QAbstractItemView* grid)
{
    if (!grid) return;
    // A view without a model has no selection model. Clearing the view's selection alone would
    // keep the current cell, so the selection model is cleared first.
    if (QItemSelectionModel* model = grid->selectionModel()) model->clear();
    grid->clearSelection();
}
