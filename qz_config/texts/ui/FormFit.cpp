#include "texts/ui/FormFit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "texts/ui/TPanel.h"

namespace {

constexpr int kMargin = 10;   // the most room a grown control keeps to its container's edge
constexpr int kGap = 6;       // the most room a grown control keeps to its neighbour
constexpr int kAnchor = 10;   // a control this close to an edge in the design sticks to that edge
constexpr int kRowSlack = 4;  // controls whose design tops lie this close form one row

constexpr const char* kDesignRect = "designRect";  // a control's place in the design
constexpr const char* kDesignSize = "designSize";  // a form's or tab page's size in the design
constexpr const char* kTabOverhead = "tabOverhead";
constexpr const char* kRefitOnResize = "refitOnResize";  // a resizable form follows its size
constexpr const char* kValues = "values";                // the texts a value label can show
constexpr const char* kVisibleRows = "visibleRows";      // the rows a grid shows at once

bool InLayout(const QLayout* layout, const QWidget* w)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) return true;
        if (item->layout() && InLayout(item->layout(), w)) return true;
    }
    return false;
}

// The controls of `c` that stand where the form put them (not placed by a layout).
std::vector<QWidget*> PlacedControls(QWidget* c)
{
    std::vector<QWidget*> list;
    for (QObject* child : c->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        if (c->layout() && InLayout(c->layout(), w)) continue;
        list.push_back(w);
    }
    return list;
}

// Plain containers whose controls are placed by the form: pages, group boxes, panels.
bool IsContainer(const QWidget* w)
{
    const QMetaObject* m = w->metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const TPanel*>(w);
}

QRect DesignRect(QWidget* w)
{
    QVariant v = w->property(kDesignRect);
    if (v.isValid()) return v.toRect();
    w->setProperty(kDesignRect, w->geometry());
    return w->geometry();
}

QSize DesignSize(QWidget* c)
{
    QVariant v = c->property(kDesignSize);
    if (v.isValid()) return v.toSize();
    return DesignRect(c).size();
}

// The least size at which a control shows its text whole.
QSize TextNeed(QWidget* w, const QRect& design)
{
    if (auto* l = qobject_cast<QLabel*>(w)) {
        const int values = ValuesWidth(l);
        if (l->text().isEmpty()) return values ? QSize(values, 0) : QSize();
        if (l->wordWrap()) return {design.width(), l->heightForWidth(design.width())};
        return l->sizeHint().expandedTo(QSize(values, 0));
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->sizeHint();
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        QSize s = g->minimumSizeHint();
        if (g->layout()) s = s.expandedTo(g->sizeHint());
        return s;
    }
    if (auto* p = qobject_cast<TPanel*>(w)) {
        const QSize values(ValuesWidth(p), 0);
        return p->text().isEmpty() ? (values.width() ? values : QSize()) : p->sizeHint().expandedTo(values);
    }
    if (auto* box = qobject_cast<QComboBox*>(w)) return {ComboTextWidth(box), w->sizeHint().height()};
    if (qobject_cast<QLineEdit*>(w)) return {0, w->sizeHint().height()};
    if (auto* grid = qobject_cast<QTableView*>(w)) return {0, RowsHeight(grid)};
    return {};
}

QSize Arrange(QWidget* c, QSize design, bool formEdges = false);
void Settle(QWidget* c, QSize final, bool formEdges);

// The frame and tab row around a tab widget's pages: measured with one page made large.
QSize TabOverhead(QTabWidget* tabs)
{
    QWidget* probe = tabs->widget(0);
    const QSize kept = probe->minimumSize();
    probe->setMinimumSize(4000, 4000);
    const QSize overhead = tabs->minimumSizeHint() - QSize(4000, 4000);
    probe->setMinimumSize(kept);
    return overhead.expandedTo(QSize(0, 0));
}

QSize TabNeed(QTabWidget* tabs, QSize design)
{
    if (tabs->count() == 0) return design;
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    const QSize overhead = TabOverhead(tabs);
    tabs->setProperty(kTabOverhead, overhead);
    QSize pages;
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        if (!page->property(kDesignSize).isValid()) page->setProperty(kDesignSize, design - overhead);
        pages = pages.expandedTo(Arrange(page, DesignSize(page)));
    }
    QSize need = pages + overhead;
    need.setWidth(std::max(need.width(), tabs->tabBar()->sizeHint().width() + overhead.width()));
    return need.expandedTo(design);
}

QSize ControlNeed(QWidget* w, const QRect& design)
{
    QSize s = design.size().expandedTo(TextNeed(w, design));
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) return s.expandedTo(TabNeed(tabs, design.size()));
    if (IsContainer(w)) s = s.expandedTo(Arrange(w, design.size()));
    return s;
}

struct Placed {
    QWidget* w;
    QRect design;
    QRect r;
    int textEnd = -1;    // a label: where its text ends, from its left edge
    bool field = false;  // a field a label names: an edit, a list box, a value label
};

// Where the text of a one-line label ends, from its left edge (-1 for other controls).
int TextEnd(QWidget* w, const QRect& r)
{
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || l->wordWrap() || l->text().isEmpty() || !DeclaredValues(l).isEmpty()) return -1;
    if (l->alignment() & (Qt::AlignRight | Qt::AlignHCenter)) return r.width();
    return std::min(r.width(), l->sizeHint().width());
}

bool IsField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || !DeclaredValues(w).isEmpty();
}

bool Overlap(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

// The columns of a form move as a whole: every control whose design left edge lies at or
// right of a control's moves at least as far as that one, and a control moves right until it
// clears each control that lay left of it in a row it shares.
void KeepColumns(std::vector<Placed>& items)
{
    std::vector<Placed*> order;
    for (Placed& p : items) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const Placed* a, const Placed* b) { return a->design.left() < b->design.left(); });
    int shift = 0;
    for (size_t i = 0; i < order.size();) {
        const int line = order[i]->design.left();
        size_t j = i;
        for (; j < order.size() && order[j]->design.left() == line; ++j) {
            const Placed* b = order[j];
            for (size_t k = 0; k < i; ++k) {
                const Placed* a = order[k];
                const int designGap = line - (a->design.right() + 1);
                if (designGap < 0 || a->design.intersects(b->design) ||
                    !Overlap(a->r.top(), a->r.bottom() + 1, b->r.top(), b->r.bottom() + 1))
                    continue;
                shift = std::max(shift, a->r.right() + 1 + std::min(designGap, kGap) - line);
                // A label's text keeps a few pixels to the field it names.
                if (a->textEnd >= 0 && b->field) shift = std::max(shift, a->r.left() + a->textEnd + kLabelGap - line);
            }
        }
        for (size_t k = i; k < j; ++k) order[k]->r.moveLeft(line + shift);
        i = j;
    }
}

// Moves controls right or down until every control that lay right of (below) another in the
// design lies right of (below) it again; controls that overlapped in the design are left so.
void KeepOrder(std::vector<Placed>& items)
{
    KeepColumns(items);
    // Each column stacks on its own: a control moves down until it clears each control that
    // lay above it in a column it shares; the controls of one row (design tops a few pixels
    // apart) move down together.
    std::vector<Placed*> order;
    for (Placed& p : items) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const Placed* a, const Placed* b) { return a->design.top() < b->design.top(); });
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        int shift = 0;
        for (; j < order.size() && order[j]->design.top() - order[i]->design.top() <= kRowSlack; ++j) {
            const Placed* b = order[j];
            for (size_t k = 0; k < i; ++k) {
                const Placed* a = order[k];
                const int designGap = b->design.top() - (a->design.bottom() + 1);
                if (designGap < 0 || a->design.intersects(b->design) ||
                    !Overlap(a->r.left(), a->r.right() + 1, b->r.left(), b->r.right() + 1))
                    continue;
                shift = std::max(shift, a->r.bottom() + 1 + std::min(designGap, kGap) - b->design.top());
            }
        }
        for (size_t k = i; k < j; ++k) order[k]->r.moveTop(order[k]->design.top() + shift);
        i = j;
    }
    // Controls that lay diagonally apart and now meet: the shorter way apart.
    for (int round = 0; round < 200; ++round) {
        bool moved = false;
        for (Placed& a : items) {
            for (Placed& b : items) {
                if (&a == &b || a.design.intersects(b.design) || !a.r.intersects(b.r)) continue;
                const bool right = b.design.left() > a.design.right();
                const bool below = b.design.top() > a.design.bottom();
                if (!right && !below) continue;
                const int needX = a.r.right() + 1 - b.r.left();
                const int needY = a.r.bottom() + 1 - b.r.top();
                if (right && (!below || needX <= needY))
                    b.r.translate(needX, 0);
                else
                    b.r.translate(0, needY);
                moved = true;
            }
        }
        if (!moved) return;
    }
}

// Where a control anchored at the right (bottom) edge of its container in the design goes
// when the container is `size` wide (high): one that spanned the container grows with it; on
// the form itself (`formEdges`), one at the right or bottom edge keeps its distance to that
// edge (a Close button, a status bar). Inside a page or panel a control keeps its place beside
// its neighbours.
QRect Anchored(const QRect& r, const QRect& d, QSize design, QSize size, bool formEdges)
{
    QRect g = r;
    const int right = design.width() - (d.right() + 1);
    if (right >= 0 && right <= kAnchor) {
        const int dx = size.width() - right - (g.right() + 1);
        if (dx > 0) {
            if (d.left() <= kAnchor)
                g.setWidth(g.width() + dx);
            else if (formEdges)
                g.translate(dx, 0);
        }
    }
    const int bottom = design.height() - (d.bottom() + 1);
    if (formEdges && bottom >= 0 && bottom <= kAnchor) {
        const int dy = size.height() - bottom - (g.bottom() + 1);
        if (dy > 0) {
            if (d.top() <= kAnchor)
                g.setHeight(g.height() + dy);
            else
                g.translate(0, dy);
        }
    }
    return g;
}

void Place(QWidget* w, const QRect& r)
{
    w->setGeometry(r);
    if (IsContainer(w) || qobject_cast<QTabWidget*>(w)) Settle(w, r.size(), false);
}

QSize Arrange(QWidget* c, QSize design, bool formEdges)
{
    std::vector<Placed> items;
    for (QWidget* w : PlacedControls(c)) {
        const QRect d = DesignRect(w);
        const QRect r(d.topLeft(), ControlNeed(w, d));
        items.push_back({w, d, r, TextEnd(w, r), IsField(w)});
    }
    KeepOrder(items);
    QSize need = design;
    for (const Placed& p : items) {
        const int marginX = std::clamp(design.width() - (p.design.right() + 1), 0, kMargin);
        const int marginY = std::clamp(design.height() - (p.design.bottom() + 1), 0, kMargin);
        need = need.expandedTo(QSize(p.r.right() + 1 + marginX, p.r.bottom() + 1 + marginY));
    }
    for (const Placed& p : items) Place(p.w, Anchored(p.r, p.design, design, need, formEdges));
    return need;
}

// Gives a container its final size: controls anchored at its right (bottom) edge move with it,
// controls that spanned it grow with it.
void Settle(QWidget* c, QSize final, bool formEdges)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(c)) {
        const QSize overhead = tabs->property(kTabOverhead).toSize();
        for (int i = 0; i < tabs->count(); ++i) Settle(tabs->widget(i), final - overhead, false);
        return;
    }
    const QSize design = DesignSize(c);
    for (QWidget* w : PlacedControls(c)) {
        const QRect g = Anchored(w->geometry(), DesignRect(w), design, final, formEdges);
        if (g != w->geometry()) Place(w, g);
    }
}

// Arranges a resizable form again whenever its size changes, so that controls anchored at its
// right and bottom edges follow the edges both ways (maximised and restored).
class RefitOnResize : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && !busy_) {
            busy_ = true;
            FitFormToTexts(static_cast<QWidget*>(watched));
            busy_ = false;
        }
        return false;
    }

private:
    bool busy_ = false;
};

}  // namespace

int ComboTextWidth(const QComboBox* box)
{
    const QFontMetrics fm = box->fontMetrics();
    int text = std::max(fm.horizontalAdvance(box->currentText()), fm.horizontalAdvance(box->placeholderText()));
    for (int i = 0; i < box->count(); ++i) text = std::max(text, fm.horizontalAdvance(box->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    // The style's frame, arrow and margins around the text, as the box's own size hint adds them.
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, fm.height()), box).width();
}

void DeclareValues(QWidget* w, const QStringList& values) { w->setProperty(kValues, values); }

QStringList DeclaredValues(const QWidget* w) { return w->property(kValues).toStringList(); }

int ValuesWidth(const QWidget* w)
{
    const QStringList values = DeclaredValues(w);
    if (values.isEmpty()) return 0;
    const QFontMetrics fm = w->fontMetrics();
    int text = 0;
    // Measured as a label measures its text (its bounding box, a pixel wider than the advance
    // for some glyphs).
    for (const QString& v : values)
        text = std::max(text, fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::TextExpandTabs, v).width());
    int frame = 0;
    if (auto* l = qobject_cast<const QLabel*>(w)) frame = 2 * (l->frameWidth() + l->margin());
    if (auto* f = qobject_cast<const QFrame*>(w); f && !qobject_cast<const QLabel*>(w)) frame = 2 * f->frameWidth() + 4;
    return text + frame;
}

void DeclareVisibleRows(QTableView* grid, int rows) { grid->setProperty(kVisibleRows, rows); }

int RowsHeight(const QTableView* grid)
{
    const int rows = grid->property(kVisibleRows).toInt();
    if (rows <= 0) return 0;
    int height = 2 * grid->frameWidth();
    if (!grid->horizontalHeader()->isHidden()) height += grid->horizontalHeader()->sizeHint().height();
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    for (int r = 0; r < rows; ++r)
        height +=
            grid->model() && r < grid->model()->rowCount() && !grid->isRowHidden(r) ? grid->rowHeight(r) : rowHeight;
    if (grid->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    return height;
}

void FitFormToTexts(QWidget* form)
{
    if (!form) return;
    if (!form->property(kDesignSize).isValid()) form->setProperty(kDesignSize, form->size());
    const QSize design = form->property(kDesignSize).toSize();
    const bool fixed = form->minimumSize() == form->maximumSize();
    const QSize need = Arrange(form, design, true);
    if (form->layout()) return;  // the layout sizes the form
    if (fixed) {
        form->setFixedSize(need);
        return;
    }
    // A resizable form can no longer be made smaller than its texts need; one that is larger
    // already (maximised, or enlarged by the user) keeps its size, with the controls anchored
    // at its right and bottom edges there.
    if (!form->property(kRefitOnResize).toBool()) {
        form->setProperty(kRefitOnResize, true);
        form->installEventFilter(new RefitOnResize(form));
    }
    form->setMinimumSize(need);
    const QSize size = form->size().expandedTo(need);
    if (size != form->size()) form->resize(size);
    if (size != need) Settle(form, size, true);
}

void MakeFixedDialog(QWidget* dialog)
{
    Qt::WindowFlags flags = dialog->windowFlags();
    // A dialog that chose its title bar's buttons keeps them; the others get a title and a close box.
    if (!(flags & Qt::CustomizeWindowHint))
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    dialog->setWindowFlags(flags | Qt::MSWindowsFixedSizeDialogHint);
    if (QLayout* layout = dialog->layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
    else
        dialog->setFixedSize(dialog->size());
}

void MakeCompactButton(QPushButton* button)
{
    // A padding of its own takes the button out of the style's least width; the frame and the
    // face stay the style's.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 6px; }"));
}
