// The pages whose tabs are hidden stay out of reach of the keyboard and the mouse wheel.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QStyle>
#include <QLineEdit>
#include <QList>
#include <QTabBar>
#include <QTabWidget>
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

}  // namespace
