// The numeric edit field entering and leaving the focus: editing format on
// entry, range enforcement and display format when the focus really leaves.

#include "TextEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Two numeric fields share one window, so moving the focus from first to second is a real leave.
// No test sets the range limits: the clamping of 150 to 100 and of -150,5 to -100 rests on the
// limits a new field starts with.
class EditFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts use a decimal comma. The default locale holds for the whole process,
        // which is why TearDown replaces it.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto* layout = new QVBoxLayout(&window);
        first = new TExtendEdit(&window);
        second = new TExtendEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        first->SetEditStyle(esFloat);
        first->SetDecimalPlaces(2);
        first->SetValue(5);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus needs an active window. A failed ASSERT in SetUp also skips the test
        // body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Parking the focus on second makes the next setFocus on first a genuine entry.
        second->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(second->hasFocus());
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Focus into the first field, replace its text by typing.
    void TypeIntoFirst(const char* keys)
    {
        first->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(first->hasFocus());
        // Selecting everything first makes the typed keys replace the old text instead of adding
        // to it.
        first->selectAll();
        QTest::keyClicks(first, keys);
    }

    // As their parent, the window deletes both fields, so the two pointers own nothing.
    QWidget window;
    TExtendEdit* first = nullptr;
    TExtendEdit* second = nullptr;
};

// Under the percentage style the value 0.25 shows as 25,00%. Entering drops the sign but keeps the
// scaling, and leaving puts the sign back.
TEST_F(EditFocus, EnteringShowsEditingFormatSelected)
{
    first->SetEditStyle(esPercentage);
    first->SetValue(0.25);
    EXPECT_EQ(first->text(), "25,00%");
    QSignalSpy entered(first, &TExtendEdit::entered);
    first->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(first->text(), "25,00");
    EXPECT_EQ(first->selectedText(), "25,00");
    EXPECT_EQ(entered.count(), 1);
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(first->text(), "25,00%");
}

// The handler of exited must already see the clamped, formatted text, so its lambda records the
// text at the moment of the signal.
TEST_F(EditFocus, LeavingClampsBeforeExitHandlerRuns)
{
    QString textSeen;
    QObject::connect(first, &TExtendEdit::exited, [&] { textSeen = first->text(); });
    TypeIntoFirst("150");
    // Typing alone does not clamp; the limit applies on leaving.
    EXPECT_EQ(first->text(), "150");
    second->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(textSeen, "100,00");
    EXPECT_DOUBLE_EQ(first->GetValue(), 100.0);
    EXPECT_FALSE(first->OORError());

    TypeIntoFirst("-150,5");
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(first->text(), "-100,00");
}

// With enforcement off, 150 survives the leave and only gains its decimals, while the error flag
// and the alert colour mark it as out of range.
TEST_F(EditFocus, WithoutEnforceTheAlertColourShows)
{
    first->Range()->SetEnforce(false);
    first->Alert()->SetActive(true);
    // Starts as a value other than clRed, so the later check fails if the handler never ran.
    TColor colourSeen = 0;
    QObject::connect(first, &TExtendEdit::exited, [&] { colourSeen = first->Color(); });
    TypeIntoFirst("150");
    EXPECT_EQ(first->Color(), clRed);  // typing recolours at once
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(first->text(), "150,00");
    EXPECT_EQ(colourSeen, clRed);
    EXPECT_TRUE(first->OORError());
    EXPECT_EQ(first->palette().color(QPalette::Base), QColor(255, 0, 0));
}

TEST_F(EditFocus, PopupDoesNotLeaveTheField)
{
    QSignalSpy exited(first, &TExtendEdit::exited);
    TypeIntoFirst("150");
    // The event is sent by hand, so Qt still regards first as the focus widget and the later
    // setFocus on second produces a true leave.
    QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(first, &popupOut);
    EXPECT_EQ(first->text(), "150");
    EXPECT_EQ(exited.count(), 0);
    QFocusEvent popupBack(QEvent::FocusIn, Qt::PopupFocusReason);
    QApplication::sendEvent(first, &popupBack);
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(first->text(), "100,00");
}

TEST_F(EditFocus, AnotherWindowDoesNotLeaveTheField)
{
    QSignalSpy entered(first, &TExtendEdit::entered);
    QSignalSpy exited(first, &TExtendEdit::exited);
    TypeIntoFirst("150");
    EXPECT_EQ(entered.count(), 1);

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Qt reports no focus while another window is active, yet the field keeps its unclamped text
    // and emits no exited.
    EXPECT_FALSE(first->hasFocus());
    EXPECT_EQ(first->text(), "150");
    EXPECT_EQ(exited.count(), 0);

    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(entered.count(), 1);  // not entered a second time
    EXPECT_EQ(first->text(), "150");

    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(first->text(), "100,00");
}

TEST_F(EditFocus, ClosingTheWindowLeavesTheField)
{
    QSignalSpy entered(first, &TExtendEdit::entered);
    QSignalSpy exited(first, &TExtendEdit::exited);
    TypeIntoFirst("150");
    // Hiding the window counts as leaving, although no other field takes the focus.
    window.hide();
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(first->text(), "100,00");

    // Shown again, the field is entered afresh.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(entered.count(), 2);
    EXPECT_EQ(first->text(), "100,00");
    EXPECT_EQ(first->selectedText(), "100,00");
}

TEST_F(EditFocus, SetValueWhileFocusedShowsEditingFormat)
{
    first->setFocus(Qt::TabFocusReason);
    first->SetValue(12.5);
    EXPECT_EQ(first->text(), "12,50");
    // The flag is cleared without focusing another field, and the next formatting then uses the
    // display form. Changing the style keeps the digits: 12,50 becomes 12,50%, not 1250,00%.
    first->SetActiveFocus(false);
    first->SetEditStyle(esPercentage);
    EXPECT_EQ(first->text(), "12,50%");
}

}  // namespace
