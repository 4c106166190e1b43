#pragma once
// Ctrl+Tab and Ctrl+Shift+Tab typed on every control of a page control's shown pages, as the
// platform delivers them (to the control that has the focus): each must move to the next shown
// page in its direction, round the end, whatever the control (a grid, a text box, a field).
#include <gtest/gtest.h>

#include <QApplication>
#include <QList>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <string>

// The next shown and enabled page from `page` in `direction`, round the end.
inline int NextShownPage(const QTabWidget* tabs, int page, int direction)
{
    for (int i = 0; i < tabs->count(); ++i) {
        page = (page + direction + tabs->count()) % tabs->count();
        if (tabs->isTabVisible(page) && tabs->isTabEnabled(page)) break;
    }
    return page;
}

// Types both keys on each control of the shown pages that takes the focus by Tab; returns the
// controls tried (a test checks that the ones it means were among them).
inline QList<QWidget*> ExpectPageKeysFromEveryControl(QTabWidget* tabs)
{
    QList<QWidget*> tried;
    for (int page = 0; page < tabs->count(); ++page) {
        if (!tabs->isTabVisible(page) || !tabs->isTabEnabled(page)) continue;
        tabs->setCurrentIndex(page);
        for (QWidget* control : tabs->widget(page)->findChildren<QWidget*>()) {
            for (int direction : {1, -1}) {
                tabs->setCurrentIndex(page);
                if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)) break;
                control->setFocus(Qt::TabFocusReason);
                if (QApplication::focusWidget() != control) break;
                if (direction == 1) tried << control;
                SCOPED_TRACE(control->objectName().toStdString() + " (" + control->metaObject()->className() +
                             ") on page " + std::to_string(page) +
                             (direction == 1 ? ", Ctrl+Tab" : ", Ctrl+Shift+Tab"));
                if (direction == 1)
                    QTest::keyClick(control, Qt::Key_Tab, Qt::ControlModifier);
                else
                    QTest::keyClick(control, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                EXPECT_EQ(tabs->currentIndex(), NextShownPage(tabs, page, direction));
            }
        }
    }
    return tried;
}
