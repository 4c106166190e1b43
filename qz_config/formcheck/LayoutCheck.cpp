/*
 * Inspects one window as it stands on the screen and returns a line of text for each layout
 * problem it finds; an empty list means none was found. CheckLayout tests the caption, then Walk
 * descends through the visible widgets and compares sizes, overlaps and label gaps, and
 * CheckAccelerators looks for keys used twice across the window. The check functions append to the
 * same list, and context is copied into their messages to tell variants apart. The geometry is
 * read as it is, so the window has to be shown and settled first, and other tab pages need a call
 * of their own once they are current.
 */
#include "formcheck/LayoutCheck.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVariant>
#include <map>

#include "texts/ui/FormFit.h"

namespace {

// Runs from the control up to its window and puts each name in front, so the window comes first. A
// widget without a name appears under its class: an unnamed label lying directly on Dlg_About
// gives Dlg_About/QLabel.
QString Path(const QWidget* w)
{
    QStringList names;
    for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        names.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
    return names.join('/');
}

QString Size(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

QString Rect(const QRect& r) { return QStringLiteral("%1,%2 %3").arg(r.x()).arg(r.y()).arg(Size(r.size())); }

// The size the control needs to show its text whole; invalid when it shows none of its own.
QSize TextNeed(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        // A width or height of 0 means that this direction is not checked, because CheckControl
        // only reports a need larger than the actual size. The QSize is still valid, unlike a
        // default QSize().
        const QSize values(ValuesWidth(l), 0);
        // A label that is empty now still needs room for the values it can show later.
        if (l->text().isEmpty()) return values.width() ? values : QSize();
        // Wrapped text adapts to the width it is given, so only the height at the present width
        // counts.
        if (l->wordWrap()) return {0, l->heightForWidth(l->width())};
        return l->minimumSizeHint().expandedTo(l->sizeHint()).expandedTo(values);
    }
    // Comes before the tests by type, so declared values decide for any other control that has
    // them, and then only its width is checked.
    if (const int values = ValuesWidth(w)) return {values, 0};
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().isEmpty() ? QSize() : b->sizeHint();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->minimumSizeHint();
    if (auto* box = qobject_cast<const QComboBox*>(w)) return {ComboTextWidth(box), w->sizeHint().height()};
    // An edit scrolls its text sideways, so only the height has to fit.
    if (qobject_cast<const QLineEdit*>(w)) return {0, w->sizeHint().height()};
    if (auto* grid = qobject_cast<const QTableView*>(w)) return {0, RowsHeight(grid)};
    if (auto* bar = qobject_cast<const QTabBar*>(w)) return {bar->sizeHint().width(), bar->sizeHint().height()};
    return {};
}

// A control made of parts of its own (an edit's frame, a grid's scroll bars, a list's button):
// its parts are its own business.
bool IsCompound(const QWidget* w)
{
    // A table is covered by QAbstractScrollArea, its base class. QTabWidget is left out on purpose
    // of the walk, which has to go on into its pages.
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

void CheckControl(const QWidget* w, const QString& context, QStringList& problems)
{
    const QSize need = TextNeed(w);
    // For example, a need of 0x22 in a control of 80x20 is reported for its height, while the
    // width of 0 can't fail.
    if (need.isValid() && (need.width() > w->width() || need.height() > w->height()))
        problems << QStringLiteral("%1 (%2): text needs %3, has %4").arg(Path(w), context, Size(need), Size(w->size()));
    if (auto* tabs = qobject_cast<const QTabWidget*>(w)) {
        const QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i)) continue;
            const QRect tab = bar->tabRect(i);
            QString text = bar->tabText(i);
            // The mark is not drawn as a character of its own, so it must not count in the text
            // width.
            text.remove('&');
            // right() is the last pixel inside the tab: a tab of width 100 at 0 ends at 99 and
            // fits a row of 100. A tab exactly as wide as its text is reported, as it leaves no
            // margin. The last test catches a row that reaches beyond the tab widget itself.
            if (tab.right() >= bar->width() || tab.width() <= bar->fontMetrics().horizontalAdvance(text) ||
                bar->mapTo(tabs, tab.topRight()).x() >= tabs->width())
                problems << QStringLiteral("%1 (%2): tab \"%3\" cut: %4 in a row of %5")
                                .arg(Path(w), context, bar->tabText(i), Rect(tab), Size(bar->size()));
        }
    }
    if (auto* grid = qobject_cast<const QTableView*>(w)) {
        const QHeaderView* header = grid->horizontalHeader();
        // The header's visibility is part of the loop condition, so a table with a hidden header
        // has no headings to check.
        for (int c = 0; header->isVisible() && c < header->count(); ++c) {
            if (header->isSectionHidden(c)) continue;
            if (header->sectionSize(c) < header->sectionSizeHint(c))
                problems << QStringLiteral("%1 (%2): column %3 \"%4\" is %5 wide, its heading needs %6")
                                .arg(Path(w), context)
                                .arg(c)
                                .arg(grid->model()->headerData(c, Qt::Horizontal).toString())
                                .arg(header->sectionSize(c))
                                .arg(header->sectionSizeHint(c));
        }
    }
    if (auto* box = qobject_cast<const QComboBox*>(w)) {
        // The whole || expression is the condition: a box with a selection or an editable one
        // shows its current text, any other its placeholder.
        if ((box->currentIndex() >= 0 || box->isEditable() ? box->currentText() : box->placeholderText()).isEmpty())
            problems << QStringLiteral("%1 (%2): combo box shows no text").arg(Path(w), context);
        for (int i = 0; i < box->count(); ++i)
            if (CaptionHasAccelerator(box->itemText(i)))
                problems << QStringLiteral("%1 (%2): item \"%3\" shows an accelerator mark")
                                .arg(Path(w), context, box->itemText(i));
    }
    const QWidget* parent = w->parentWidget();
    // geometry() is in the parent's coordinates and rect() starts at 0,0, so the two can be
    // compared directly. A control that just touches the edge is still inside.
    if (parent && !w->isWindow() && !parent->rect().contains(w->geometry()))
        problems << QStringLiteral("%1 (%2): lies at %3, outside its parent's %4")
                        .arg(Path(w), context, Rect(w->geometry()), Size(parent->size()));
}

void CheckSiblings(const QWidget* parent, const QString& context, QStringList& problems)
{
    QList<const QWidget*> shown;
    for (const QObject* o : parent->children()) {
        auto* w = qobject_cast<const QWidget*>(o);
        // Widgets that carry the dynamic property "overlay" are meant to lie over others. Without
        // the property the QVariant is invalid and toBool() gives false.
        if (w && !w->isWindow() && w->isVisible() && !w->property("overlay").toBool()) shown << w;
    }
    // The second index starts after the first, so a pair is reported once. Controls that merely
    // touch pass: one covering x 0 to 99 shares no pixel with one that starts at 100.
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                problems << QStringLiteral("%1 (%2): %3 overlaps %4 at %5")
                                .arg(Path(shown[i]), context, Rect(shown[i]->geometry()), Path(shown[j]),
                                     Rect(shown[j]->geometry()));
}

bool IsField(const QWidget* w)
{
    // Declared values make a plain label a field too, since it then displays data and needs the
    // same gap from its caption.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || !DeclaredValues(w).isEmpty();
}

// A label's text keeps a gap to the field right of it in its row.
void CheckLabelGaps(const QWidget* parent, const QString& context, QStringList& problems)
{
    for (const QObject* o : parent->children()) {
        auto* l = qobject_cast<const QLabel*>(o);
        // Labels with declared values are skipped here because they are the fields, not the
        // captions.
        if (!l || !l->isVisible() || l->wordWrap() || l->text().isEmpty() || !DeclaredValues(l).isEmpty()) continue;
        const QRect g = l->geometry();
        // Finds where the text ends, not the label. A left-aligned label at 10 with width 120 and
        // a text 70 wide ends at 80; aligned right or centred, its edge at 130 is taken. The 1 is
        // added because right() is the last pixel inside.
        const int textEnd = l->alignment() & (Qt::AlignRight | Qt::AlignHCenter)
                                ? g.right() + 1
                                : g.left() + std::min(g.width(), l->sizeHint().width());
        for (const QObject* p : parent->children()) {
            auto* f = qobject_cast<const QWidget*>(p);
            if (!f || f == l || f->isWindow() || !f->isVisible() || !IsField(f)) continue;
            const QRect r = f->geometry();
            // Drops fields that start left of the label or share no pixel row with it.
            if (r.left() < g.left() || r.top() > g.bottom() || r.bottom() < g.top()) continue;
            // The difference is negative when the field starts within the text: with the text
            // ending at 80 and a field at 76 the message says -4 px.
            if (r.left() - textEnd < kLabelGap)
                problems << QStringLiteral("%1 (%2): text \"%3\" ends %4 px before %5")
                                .arg(Path(l), context, l->text())
                                .arg(r.left() - textEnd)
                                .arg(Path(f));
        }
    }
}

// The key a control's caption marks with "&" (0 when none).
QChar Accelerator(const QString& text)
{
    // Stops one short of the end, so a "&" as the last character marks nothing.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // A double "&" stands for the character itself, and both are stepped over: "Save && &Load"
        // gives L.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // Upper case makes "&s" and "&S" the same key.
        return text[i + 1].toUpper();
    }
    return {};
}

// The caption a control answers its accelerator with, empty when it has none: buttons, check
// and radio boxes, group box titles and labels that name a field (their buddy).
QString ShortcutCaption(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    // Without a buddy a QLabel has no control to pass the focus to, so its "&" takes no key.
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->buddy() ? l->text() : QString();
    return {};
}

// Notes `who` under the key its caption marks; returns who had that key before (empty when no
// one had, or the caption marks none).
QString TakeAccelerator(std::map<QChar, QString>& taken, const QString& caption, const QString& who)
{
    const QChar key = Accelerator(caption);
    if (key.isNull()) return {};
    // emplace leaves an existing entry alone, so the first owner keeps the key: if three captions
    // mark S, the second and the third are both reported against the first.
    auto [at, fresh] = taken.emplace(key, who);
    return fresh ? QString() : at->second;
}

// No two visible items of one menu (or of one of its submenus) share an accelerator.
void CheckMenuAccelerators(const QMenu* menu, const QWidget* window, const QString& context, QStringList& problems)
{
    // Each call has its own map, so an item and one inside its submenu may use the same key.
    std::map<QChar, QString> taken;
    for (const QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        // The submenu is checked by itself; its title still takes a key in this menu below.
        if (a->menu()) CheckMenuAccelerators(a->menu(), window, context, problems);
        const QString earlier = TakeAccelerator(taken, a->text(), a->text());
        if (!earlier.isEmpty())
            problems << QStringLiteral(
                            "%1 (%2): accelerator %3 of menu item \"%4\" is also that of \"%5\" in menu \"%6\"")
                            .arg(Path(window), context, QString(Accelerator(a->text())), a->text(), earlier,
                                 menu->title());
    }
}

// No two controls the window shows at once share an accelerator: Qt then only moves the focus
// between them on the key, and the control the user meant is never pressed. The window's menu
// titles and every visible tab of a shown tab row count, on whatever page the row stands.
void CheckAccelerators(const QWidget* window, const QString& context, QStringList& problems)
{
    // One map for the whole window: menu titles, tabs and controls compete for the same keys.
    std::map<QChar, QString> taken;
    auto note = [&](const QString& owner, const QString& caption) {
        const QString who = QStringLiteral("%1 \"%2\"").arg(owner, caption);
        const QString earlier = TakeAccelerator(taken, caption, who);
        if (!earlier.isEmpty())
            problems << QStringLiteral("%1 (%2): accelerator %3 of %4 is also that of %5")
                            .arg(Path(window), context, QString(Accelerator(caption)), who, earlier);
    };
    if (auto* menus = window->findChild<const QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (const QAction* a : menus->actions()) {
            if (!a->isVisible()) continue;
            note(QStringLiteral("menu"), a->text());
            if (a->menu()) CheckMenuAccelerators(a->menu(), window, context, problems);
        }
    }
    for (const QWidget* w : window->findChildren<const QWidget*>()) {
        // findChildren also goes into dialogs owned by this window, which have keys of their own.
        // Controls on pages that are not current are not visible and drop out here.
        if (w->window() != window || !w->isVisible()) continue;
        if (auto* bar = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i)) note(Path(bar) + QStringLiteral(" tab"), bar->tabText(i));
            continue;
        }
        const QString caption = ShortcutCaption(w);
        if (!caption.isEmpty()) note(Path(w), caption);
    }
}

// A hidden widget ends its whole branch, so the pages behind the current tab are not examined in
// this call.
void Walk(const QWidget* w, const QString& context, QStringList& problems)
{
    if (!w->isVisible()) return;
    // The window itself has no parent area to lie in, and its caption is tested in CheckLayout.
    if (!w->isWindow()) CheckControl(w, context, problems);
    // Placed after CheckControl, so that a compound control is measured as a whole before its
    // parts are left alone.
    if (IsCompound(w)) return;
    // A tab widget's row and page stack meet at the tab row's base line by design.
    if (!qobject_cast<const QTabWidget*>(w)) CheckSiblings(w, context, problems);
    CheckLabelGaps(w, context, problems);
    for (const QObject* o : w->children()) {
        auto* child = qobject_cast<const QWidget*>(o);
        if (child && !child->isWindow()) Walk(child, context, problems);
    }
}

}  // namespace

// Expects a visible window: for a hidden one Walk returns at once and finds nothing.
QStringList CheckLayout(QWidget* window, const QString& context)
{
    QStringList problems;
    if (CaptionHasAccelerator(window->windowTitle()))
        problems << QStringLiteral("%1 (%2): caption \"%3\" shows an accelerator mark")
                        .arg(Path(window), context, window->windowTitle());
    // The caption is the program's text, never the form's internal name.
    if (!window->objectName().isEmpty() && window->windowTitle() == window->objectName())
        problems << QStringLiteral("%1 (%2): caption \"%3\" is the form's object name")
                        .arg(Path(window), context, window->windowTitle());
    Walk(window, context, problems);
    CheckAccelerators(window, context, problems);
    return problems;
}

// Meant for text that is drawn as it stands, such as window captions and list items; any "&"
// counts, a doubled one too.
bool CaptionHasAccelerator(const QString& caption)
{
    // Matches the form used in Japanese captions: a non-ASCII character, optional spaces, then a
    // single letter or digit in ASCII or full-width brackets. "Size (A)" does not match, as an
    // ASCII letter stands before the bracket, nor does a bracket with two characters such as (F1).
    static const QRegularExpression key(QStringLiteral("[^\\x{0}-\\x{7F}]\\s*[(\\x{FF08}]&?[A-Za-z0-9][)\\x{FF09}]"));
    return caption.contains('&') || caption.contains(key);
}
