// The pages whose tabs are hidden stay out of reach of the keyboard and the mouse wheel.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QList>
#include <QTabBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include "texts/ui/TabKeys.h"

namespace {

// Pages 0 to 5, the tabs of 1, 3 and 4 hidden; page 2 holds a field.
struct Pages {
    QTabWidget tabs;
    QLineEdit* field = nullptr;
    Pages()
    {
        for (int i = 0; i < 6; ++i) {
            auto* page = new QWidget;
            if (i == 2) field = new QLineEdit(page);
            tabs.addTab(page, QStringLiteral("Page %1").arg(i));
        }
        for (int i : {1, 3, 4}) tabs.setTabVisible(i, false);
        KeepHiddenPagesUnreachable(&tabs);
        tabs.resize(600, 200);
        tabs.show();
    }
};

QList<int> Visit(QTabWidget& tabs, int from, int steps, const std::function<void()>& step)
{
    tabs.setCurrentIndex(from);
    QList<int> visited;
    for (int i = 0; i < steps; ++i) {
        step();
        visited << tabs.currentIndex();
    }
    return visited;
}

void Wheel(QTabBar* bar, int delta)
{
    QWheelEvent e(QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &e);
}

TEST(TabKeys, OnlyShownPagesAreVisited)
{
    Pages p;
    QTabBar* bar = p.tabs.tabBar();
    const auto key = [](QWidget* w, Qt::Key k, Qt::KeyboardModifiers m) { return [=] { QTest::keyClick(w, k, m); }; };
    // Ctrl+Tab and Ctrl+Shift+Tab go round the end, from the page control and from a field.
    EXPECT_EQ(Visit(p.tabs, 0, 4, key(&p.tabs, Qt::Key_Tab, Qt::ControlModifier)), QList<int>({2, 5, 0, 2}));
    EXPECT_EQ(Visit(p.tabs, 0, 4, key(&p.tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier)),
              QList<int>({5, 2, 0, 5}));
    EXPECT_EQ(Visit(p.tabs, 2, 2, key(p.field, Qt::Key_Tab, Qt::ControlModifier)), QList<int>({5, 0}));
    // The arrow keys and the wheel on the tab row stop at the ends.
    EXPECT_EQ(Visit(p.tabs, 0, 3, key(bar, Qt::Key_Right, Qt::NoModifier)), QList<int>({2, 5, 5}));
    EXPECT_EQ(Visit(p.tabs, 5, 3, key(bar, Qt::Key_Left, Qt::NoModifier)), QList<int>({2, 0, 0}));
    if (bar->style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, bar)) {
        EXPECT_EQ(Visit(p.tabs, 0, 3, [&] { Wheel(bar, -120); }), QList<int>({2, 5, 5}));
        EXPECT_EQ(Visit(p.tabs, 5, 3, [&] { Wheel(bar, 120); }), QList<int>({2, 0, 0}));
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab change the page from whichever control of a page has the focus,
// also one that handles Tab itself (a grid, a text box) and one created after the page control
// was set up. A page control inside a page keeps these keys for its own pages.
TEST(TabKeys, EveryControlOfAPageChangesThePage)
{
    Pages p;
    auto* page2 = p.tabs.widget(2);
    auto* grid = new QTableWidget(3, 3, page2);
    grid->move(0, 30);
    grid->setCurrentCell(0, 0);
    auto* text = new QPlainTextEdit(page2);
    text->move(0, 130);
    auto* inner = new QTabWidget(page2);
    inner->move(300, 0);
    auto* innerField = new QLineEdit;
    inner->addTab(innerField, QStringLiteral("Inner 0"));
    inner->addTab(new QTableWidget(2, 2), QStringLiteral("Inner 1"));
    for (QWidget* w : {static_cast<QWidget*>(grid), static_cast<QWidget*>(text), static_cast<QWidget*>(inner)})
        w->show();
    QApplication::setActiveWindow(&p.tabs);
    struct Case {
        const char* name;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int page;       // the outer page after the key
        int innerPage;  // the inner page after the key
    };
    const Qt::KeyboardModifiers back = Qt::ControlModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {"field, Ctrl+Tab", p.field, Qt::Key_Tab, Qt::ControlModifier, 5, 0},
        {"field, Ctrl+Shift+Tab", p.field, Qt::Key_Backtab, back, 0, 0},
        {"grid, Ctrl+Tab", grid, Qt::Key_Tab, Qt::ControlModifier, 5, 0},
        {"grid, Ctrl+Shift+Tab", grid, Qt::Key_Backtab, back, 0, 0},
        {"grid, Ctrl+Shift+Tab as a Tab", grid, Qt::Key_Tab, back, 0, 0},
        {"text box, Ctrl+Tab", text, Qt::Key_Tab, Qt::ControlModifier, 5, 0},
        {"text box, Ctrl+Shift+Tab", text, Qt::Key_Backtab, back, 0, 0},
        {"inner page control's field, Ctrl+Tab", innerField, Qt::Key_Tab, Qt::ControlModifier, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.tabs.setCurrentIndex(2);
        inner->setCurrentIndex(0);
        const QList<QTableWidgetItem*> selected = grid->selectedItems();
        c.focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        QTest::keyClick(c.focus, c.key, c.mods);
        EXPECT_EQ(p.tabs.currentIndex(), c.page);
        EXPECT_EQ(inner->currentIndex(), c.innerPage);
        EXPECT_EQ(grid->selectedItems(), selected);
    }
}

}  // namespace
