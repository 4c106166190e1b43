// The area dialog: example values, the crosswise limits and its close protocol.
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <optional>

#include "FunctionEditorFixture.h"
#include "function/AreaExamples.h"
#include "link/MainLoopState.h"
#include "texts/Conversions.h"

namespace {

// One row of the example table: the inputs of ExampleAreaValues and its four results as formatted
// text, in the order the function returns them. In the dialog, the first result appears at
// L_Abs_2b and the third at L_Abs_1a.
struct ExampleCase {
    bool relative;
    int32_t mode, mirror;
    double angle;
    std::array<const char*, 4> shown;
};

// In mode 7 the absolute examples lie 30 and 20 above and below the object angle: 45.5 gives 75.5,
// 65.5, 25.5 and 15.5. Below 30 the lowest would turn negative, so the lower pair becomes two
// thirds and one third of the angle, cut to whole numbers: 29.99 gives 19 and 9, while 30 still
// gives 10 and 0. Mode 4 ignores the angle: 99 yields values around 100. The mirror reverses the
// order.
TEST(AreaExamples, ByKindModeMirrorAndObjectAngle)
{
    // The separator is global, and the dialog tests below expect a point, so it is put back at the
    // end. The checks in between are EXPECTs, which do not return early and skip that.
    const char16_t separator = DecimalSeparator;
    DecimalSeparator = u',';
    const ExampleCase cases[] = {
        {true, 7, 0, 45.5, {"10", "5", "5", "10"}},
        {true, 4, 1, 0, {"10", "5", "5", "10"}},
        {false, 4, 0, 99, {"130", "120", "80", "70"}},
        {false, 4, 1, 99, {"70", "80", "120", "130"}},
        {false, 7, 0, 45.5, {"75,5", "65,5", "25,5", "15,5"}},
        {false, 7, 1, 45.5, {"15,5", "25,5", "65,5", "75,5"}},
        {false, 7, 0, 15, {"45", "35", "10", "5"}},
        {false, 7, 0, 30, {"60", "50", "10", "0"}},
        {false, 7, 0, 29.99, {"59,99", "49,99", "19", "9"}},
        {false, 7, 1, 29.99, {"9", "19", "49,99", "59,99"}},
        {false, 7, 0, 9999.99, {"10029,99", "10019,99", "9979,99", "9969,99"}},
    };
    for (const ExampleCase& c : cases) {
        const auto v = ExampleAreaValues(c.relative, c.mode, c.mirror, c.angle);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(FormatExampleValue(v[size_t(k)]), QString::fromLatin1(c.shown[size_t(k)]))
                << c.relative << " " << c.mode << " " << c.mirror << " " << c.angle << " #" << k;
    }
    // 1e20 does not fit a 64-bit integer, so a formatter going through one could not print these
    // digits.
    EXPECT_EQ(FormatExampleValue(1e20), "100000000000000000000");
    DecimalSeparator = separator;
}

class AreaDialog : public FunctionEditorFixture {
protected:
    TDlg_Area* A() { return Dlg_Area; }
    // Opens the area dialog from the editor; `act` runs while it is shown.
    void Open(std::function<void()> act)
    {
        // The timer must be set before the click, because BN_AreaClick returns only once the
        // dialog has closed. For the same reason `act` has to end by closing the dialog, and may
        // capture the test's locals by reference.
        QTimer::singleShot(0, [act] { act(); });
        E()->BN_AreaClick();
    }
    // Puts the record into slot 3 before opening the editor on it. Record holds hundredths, so the
    // fields start at 1.0, 2.0, 3.0 and 4.0 for the limits and 45.5 for the object angle. The
    // tests here pass 0 for `flags`, which gives absolute limits.
    void OpenFunction(int32_t mode, int32_t flags)
    {
        FunctionRecord r = Record(mode);
        r.Flags = flags;
        Store(3, r);
        OpenChange(3);
    }
};

TEST_F(AreaDialog, OpensForTheFunctionsModeAndCopiesBackAfterOk)
{
    OpenFunction(4, 0);
    ASSERT_FALSE(E()->BN_Area->isHidden());
    QString caption;
    bool objectHidden = false, plainPicture = false;
    QString example;
    Open([&] {
        caption = A()->windowTitle();
        objectHidden = A()->EB_ObjectAngle->isHidden();
        plainPicture = !A()->Image1->isHidden() && A()->Image2->isHidden();
        example = A()->L_Abs_2b->text();
        A()->EB_Area_1a->SetValue(2.5);
        A()->BN_Close->click();
    });
    EXPECT_EQ(caption, ToQString(DiskText(228, true)) + " Configuration");
    EXPECT_TRUE(objectHidden);
    EXPECT_TRUE(plainPicture);
    EXPECT_EQ(example, "130");
    EXPECT_EQ(E()->EB_TS_Area_1a->GetValue(), 2.5);
    // Only 1a was edited; its neighbour must come back with the record's 200 hundredths.
    EXPECT_EQ(E()->EB_TS_Area_1b->GetValue(), 2.0);
    EXPECT_FALSE(E()->P_Area->isHidden()) << "the layout is applied again";
}

TEST_F(AreaDialog, MirroredAbsoluteLimitsGoCrosswiseInAndOut)
{
    CurrentImage.Header.SetupFlag = 1;
    OpenFunction(7, 0);
    std::array<double, 4> inDialog{};
    Open([&] {
        inDialog = {A()->EB_Area_1a->GetValue(), A()->EB_Area_1b->GetValue(), A()->EB_Area_2a->GetValue(),
                    A()->EB_Area_2b->GetValue()};
        EXPECT_EQ(AreaMirrorFlag, 1);
        A()->BN_Close->click();
    });
    // The exchange is between a and b of each pair: the stored 1, 2, 3, 4 appear as 2, 1, 4, 3.
    // Closing with OK exchanges them once more, which restores the original order.
    EXPECT_EQ(inDialog, (std::array<double, 4>{2.0, 1.0, 4.0, 3.0}));
    EXPECT_EQ(E()->EB_TS_Area_1a->GetValue(), 1.0) << "unchanged limits return to their fields";
    EXPECT_EQ(E()->EB_TS_Area_2b->GetValue(), 4.0);

    // Switched to relative in the dialog: the limits come back straight, so they arrive
    // exchanged.
    Open([&] {
        A()->CB_AreaRel->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so
        // the test emits it to run the dialog's reaction.
        emit A()->CB_AreaRel->activated(1);
        EXPECT_EQ(A()->L_Abs_1a->text(), "5");
        A()->BN_Close->click();
    });
    EXPECT_EQ(E()->CB_TS_AreaRel->currentIndex(), 1);
    EXPECT_EQ(E()->EB_TS_Area_1a->GetValue(), 2.0);
    EXPECT_EQ(E()->EB_TS_Area_1b->GetValue(), 1.0);

    // The linear preset of a new configuration turns the mirror off.
    MainFlags.LinearPreset = 1;
    // Storing the record again also undoes the switch to relative. SetupFlag is still 1 here, so a
    // mirror flag of 0 shows that the preset takes precedence.
    OpenFunction(7, 0);
    Open([&] {
        EXPECT_EQ(AreaMirrorFlag, 0);
        EXPECT_EQ(A()->EB_Area_1a->GetValue(), 1.0);
        A()->BN_Close->click();
    });
    MainFlags.LinearPreset = 0;
}

// `kept` tells whether the edited limit is still in the dialog's field afterwards, which is
// separate from `closes`: answering Cancel keeps the edit and leaves the dialog open.
struct AreaCloseCase {
    const char* name;
    int result;
    bool byButton, changed;
    std::optional<MsgResult> answer;
    bool kept, closes;
};

TEST_F(AreaDialog, CloseProtocol)
{
    const AreaCloseCase cases[] = {
        {"OK", QDialog::Accepted, true, true, {}, true, true},
        {"Cancel button", QDialog::Rejected, true, true, {}, false, true},
        {"close box unchanged", QDialog::Rejected, false, false, {}, false, true},
        {"close box Yes", QDialog::Rejected, false, true, MsgResult::Yes, true, true},
        {"close box No", QDialog::Rejected, false, true, MsgResult::No, false, true},
        {"close box Cancel", QDialog::Rejected, false, true, MsgResult::Cancel, true, false},
    };
    OpenFunction(7, 0);
    for (const AreaCloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The value has to be set before FormActivate, which takes it as the state to compare with
        // and to return to. The case before may have left 327.67 in the field.
        A()->EB_Area_2a->SetValue(3.0);
        A()->FormActivate();
        if (c.changed) A()->EB_Area_2a->SetValue(400);  // pulled to 327.67 by the close
        prompts->Clear();
        if (c.answer) prompts->Answer(*c.answer);
        A()->ClosedByButton = c.byButton;
        // The close query is called directly, without showing the dialog, so ClosedByButton must
        // be set by hand. The query clears it again, whichever way it ends.
        EXPECT_EQ(A()->FormCloseQuery(c.result), c.closes);
        EXPECT_EQ(prompts->shown.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(prompts->shown[0].text, DiskText(250, false));
        }
        EXPECT_EQ(A()->EB_Area_2a->GetValue(), c.kept && c.changed ? 327.67 : 3.0);
        EXPECT_FALSE(A()->ClosedByButton);
    }
    // A limit that came in outside the dialog's range is pulled in: even untouched, the close
    // box asks.
    A()->EB_Area_2a->SetValue(-5);
    A()->FormActivate();
    prompts->Clear();
    prompts->Answer(MsgResult::No);
    EXPECT_TRUE(A()->FormCloseQuery(QDialog::Rejected));
    EXPECT_EQ(prompts->shown.size(), 1u);
    // Answering No brings back the value from activation, even though that value is itself out of
    // range.
    EXPECT_EQ(A()->EB_Area_2a->GetValue(), -5.0);
}

// Each field of the dialog, emptied, holding a lone "-" or "." or a value outside its range, with
// Enter pressed in it: a message names the field, and the dialog stays open with the cursor in the
// field and the text as typed.
TEST_F(AreaDialog, EnterInAFieldWithoutANumberOrOutOfRangeKeepsTheDialogOpen)
{
    OpenFunction(7, 0);
    // Builds the field's name as the message gives it: label texts without the "&" of their
    // keyboard shortcuts, joined by a space when there are two.
    auto caption = [](const QLabel* kind, const QLabel* side = nullptr) {
        QString c = kind->text().remove(QLatin1Char('&'));
        return side ? c + QLatin1Char(' ') + side->text().remove(QLatin1Char('&')) : c;
    };
    const FieldCase fields[] = {
        {"error behind", A()->EB_Area_2b, caption(A()->L_Area_2b, A()->Label1), false, "0.00", "327.67", "400"},
        {"warning behind", A()->EB_Area_1b, caption(A()->L_Area_1b, A()->Label2), false, "0.00", "327.67", "400"},
        {"object angle", A()->EB_ObjectAngle, caption(A()->L_ObjectAngle), false, "0.00", "10000.00", "-5"},
        {"warning in front", A()->EB_Area_1a, caption(A()->L_Area_1a, A()->Label3), false, "0.00", "327.67", "400"},
        {"error in front", A()->EB_Area_2a, caption(A()->L_Area_2a, A()->Label4), false, "0.00", "327.67", "400"},
    };
    for (const FieldCase& f : fields) {
        std::vector<const char*> inputs(std::begin(kNoNumberTexts), std::end(kNoNumberTexts));
        inputs.push_back(f.outside);
        for (const char* input : inputs) {
            // This compares pointers, not text; it holds because the same pointer was appended to
            // the inputs.
            const bool outside = input == f.outside;
            SCOPED_TRACE(std::string(f.name) + ": \"" + input + "\"");
            prompts->Clear();
            bool open = false;
            QWidget* focus = nullptr;
            QString typed, after;
            Open([&] {
                TypeInto(f.field, QString::fromLatin1(input));
                // The field may drop keys it does not accept, so the later comparison uses what it
                // really held, not `input`.
                typed = f.field->text();
                QTest::keyClick(f.field, Qt::Key_Return);
                open = A()->isVisible();
                focus = A()->focusWidget();
                after = f.field->text();
                A()->BN_Cancel->click();
            });
            EXPECT_TRUE(open);
            EXPECT_EQ(focus, f.field);
            EXPECT_EQ(after, typed);
            // Exactly one message also means that Cancel closes over the refused text without a
            // further complaint or question.
            ASSERT_EQ(prompts->shown.size(), 1u);
            EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
            EXPECT_EQ(ToQString(prompts->shown[0].text),
                      ToQString(outside ? FieldMessage(145, f.caption, Shown(f.min), Shown(f.max))
                                        : FieldMessage(144, f.caption)));
            // Cancel put back what the dialog was opened with.
            EXPECT_EQ(E()->EB_TS_Area_1a->GetValue(), 1.0);
            EXPECT_EQ(E()->EB_TS_Area_2b->GetValue(), 4.0);
            EXPECT_EQ(E()->EB_TS_ObjectAngle->GetValue(), 45.5);
        }
    }
}

TEST_F(AreaDialog, ExamplesFollowTheObjectAngleWhenAnEditIsLeft)
{
    OpenFunction(7, 0);
    Open([&] {
        EXPECT_EQ(A()->L_Abs_2b->text(), "75.5");
        A()->EB_ObjectAngle->setFocus();
        A()->EB_ObjectAngle->SetValue(15);
        EXPECT_EQ(A()->L_Abs_2b->text(), "75.5") << "not before the edit is left";
        // The exit handler is called directly; it recalculates the examples from the new angle, 15
        // + 30 = 45.
        A()->EB_ObjectAngleExit();
        EXPECT_EQ(A()->L_Abs_2b->text(), "45");
        A()->EB_Area_1a->SetValue(100);
        A()->EB_ObjectAngleExit();
        // 10 is two thirds of 15, so the 100 just entered in 1a has no part in it.
        EXPECT_EQ(A()->L_Abs_1a->text(), "10") << "limits never change the examples";
        A()->BN_Close->click();
    });
    EXPECT_EQ(E()->EB_TS_ObjectAngle->GetValue(), 15.0);
}

}  // namespace
