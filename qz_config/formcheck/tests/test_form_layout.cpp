// The layout check: every form of the catalogue (FormCatalogue.h), in every language and every
// variant that changes its controls, on every visible page, shows its texts whole, keeps its
// controls inside their parents and apart from each other, and has a caption without
// accelerator marks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTabWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <cstdlib>
#include <functional>
#include <vector>

#include "formcheck/FormCatalogue.h"
#include "formcheck/LayoutCheck.h"
#include "main/PrgFrm_Main.h"
#include "main/UDlg_About.h"
#include "main/UDlg_SystemInfo.h"
#include "testsupport/QtTestApp.h"
#include "texts/ui/FormFit.h"

namespace {

// Read anew on each call, so the environment can point a test run at another folder without a
// rebuild.
std::string StagedAppDir()
{
    const char* staged = std::getenv("QZ_APP_DIR");
    return staged ? staged : QZ_STAGED_APP_DIR;
}

// The parameter is the language index, used both to start the session and to look up
// kLanguageNames.
class FormLayout : public ::testing::TestWithParam<int> {};

TEST_P(FormLayout, EveryFormShowsItsTextsWhole)
{
    // Qt needs its application object before the first widget, so this comes ahead of the session,
    // which brings up the forms.
    TestApp();
    const int language = GetParam();
    FormSession session(StagedAppDir(), language);
    ASSERT_TRUE(session.ok());
    for (const FormCase& c : FormCatalogue()) {
        QWidget* window = c.open();
        // Fatal, because the next lines use the window; the checks after it are not, so one bad
        // form does not hide the results of the rest.
        ASSERT_NE(window, nullptr) << c.form.toStdString();
        EXPECT_FALSE(window->windowIcon().isNull()) << c.form.toStdString() << ": no program icon";
        // The check sees visible controls only, so it has to run once for each page; a single run
        // would miss what lies on the others.
        ForEachPage(window, [&](const QString& page) {
            // All three texts go into one arg call, which fills the places in a single pass; a
            // percent sign inside a variant or page name is then not taken for another place.
            const QString context = QStringLiteral("%1, %2%3")
                                        .arg(QString::fromLatin1(kLanguageNames[language]), c.variant,
                                             page.isEmpty() ? QString() : QStringLiteral(", page ") + page);
            for (const QString& problem : CheckLayout(window, context)) ADD_FAILURE() << problem.toStdString();
        });
        c.close(window);
    }
}

// The end of Range is excluded, giving the indexes 0 to 4. The language name becomes the end of
// the test's name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, FormLayout, ::testing::Range(0, 5), [](const ::testing::TestParamInfo<int>& info) {
    return std::string(kLanguageNames[info.param]);
});

TEST(DialogBorders, DialogsAreFixedInSizeWithoutMinimiseOrMaximise)
{
    TestApp();
    FormSession session(StagedAppDir(), 1);
    ASSERT_TRUE(session.ok());
    for (const FormCase& c : FormCatalogue()) {
        QWidget* window = c.open();
        // The main window and the forms marked resizable are exempt; the latter have their own
        // test below.
        if (c.form != QStringLiteral("Frm_Main") && !c.resizable) {
            // Qt has no separate flag for a fixed size: equal minimum and maximum sizes are what
            // stops the user from dragging the border. The next check makes sure the form also
            // opened at that size.
            EXPECT_EQ(window->minimumSize(), window->maximumSize()) << c.form.toStdString();
            EXPECT_EQ(window->size(), window->minimumSize()) << c.form.toStdString();
            EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
                << c.form.toStdString();
        }
        c.close(window);
    }
}

// A form resizable by design opens at least at its minimum size, which holds every control it
// shows, and keeps its controls inside and apart at that size and when it grows, in the
// longest languages.
TEST(DialogBorders, ResizableFormsKeepTheirControlsAtEverySize)
{
    TestApp();
    for (const int language : {1, 3, 4}) {
        FormSession session(StagedAppDir(), language);
        ASSERT_TRUE(session.ok());
        for (const FormCase& c : FormCatalogue()) {
            if (!c.resizable) continue;
            QWidget* window = c.open();
            // Taken from the form itself before any resizing, so the test follows the design
            // instead of repeating its numbers.
            const QSize least = window->minimumSize();
            const std::string name =
                c.form.toStdString() + ", " + c.variant.toStdString() + ", " + kLanguageNames[language];
            // A widget that was never given a minimum reports 0 by 0, which would let the
            // comparisons below pass without meaning; the floor of 320 by 160 rules that out.
            EXPECT_GE(least.width(), 320) << name;
            EXPECT_GE(least.height(), 160) << name;
            EXPECT_GE(window->width(), least.width()) << name;
            EXPECT_GE(window->height(), least.height()) << name;
            // A fixed form has its maximum equal to its minimum, so a larger maximum shows that it
            // can really grow.
            EXPECT_GT(window->maximumWidth(), least.width()) << name << ": not resizable";
            // The smallest size is where controls collide first, the larger one shows whether they
            // follow the border: a minimum of 320x160 is tried again as 720x460.
            for (const QSize size : {least, least + QSize(400, 300)}) {
                window->resize(size);
                SettleWindow(window);
                // Qt holds a resize within the minimum and maximum, so a different size here means
                // that a limit stepped in and the check below would judge the wrong size.
                EXPECT_EQ(window->size(), size) << name;
                const QString context = QStringLiteral("%1, %2, %3x%4")
                                            .arg(QString::fromLatin1(kLanguageNames[language]), c.variant)
                                            .arg(size.width())
                                            .arg(size.height());
                // The page name is left out of the context, which carries the size instead; the
                // control's path in the problem has to tell where it lies.
                ForEachPage(window, [&](const QString&) {
                    for (const QString& problem : CheckLayout(window, context)) ADD_FAILURE() << problem.toStdString();
                });
            }
            c.close(window);
        }
    }
}

TEST(OwnPictures, BackgroundAndProgramIcon)
{
    TestApp();
    // The forms are reached here through their global pointers instead of the catalogue, so the
    // session must stay alive to the end of the test.
    FormSession session(StagedAppDir(), 0);
    ASSERT_TRUE(session.ok());
    // Fatal, since the size and alignment checks after it mean nothing without a picture.
    ASSERT_FALSE(Frm_Main->Image1->pixmap().isNull());
    EXPECT_EQ(Frm_Main->Image1->pixmap().size(), QSize(640, 400));
    EXPECT_EQ(Frm_Main->Image1->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(Dlg_About->ProgramIcon->pixmap().isNull());
    EXPECT_FALSE(Dlg_SystemInfo->ProgramIcon->pixmap().isNull());
}

// The check itself finds what it is there for.
TEST(LayoutCheckItself, FindsCutTextOverlapsAndStrayControls)
{
    TestApp();
    QWidget window;
    // The window is small on purpose: the three controls below each break one rule against its 200
    // by 100 pixels, and the caption set after them breaks a fourth.
    window.resize(200, 100);
    auto* cut = new QPushButton(QStringLiteral("A caption far too long for its button"), &window);
    cut->setObjectName("BN_Cut");
    // Only 40 pixels wide for a long caption. The button covers x 10 to 50 and y 10 to 34, which
    // also sets up the overlap with the next label.
    cut->setGeometry(10, 10, 40, 24);
    auto* label = new QLabel(QStringLiteral("x"), &window);
    label->setObjectName("L_Over");
    // Covers x 30 to 50 and y 20 to 40, so it shares 20 by 14 pixels with the button while staying
    // inside the window.
    label->setGeometry(30, 20, 20, 20);
    auto* stray = new QLabel(QStringLiteral("y"), &window);
    stray->setObjectName("L_Stray");
    // Starts inside the window but ends at 220,110, past its right and bottom edges.
    stray->setGeometry(190, 90, 30, 20);
    window.setWindowTitle(QStringLiteral("&Settings"));
    // Shown only after the controls are added: Qt shows existing children together with their
    // parent, while a child added later stays hidden and would be skipped by the check.
    window.show();
    SettleWindow(&window);
    // Joined into one text so that the expectations depend neither on the order of the problems
    // nor on their number.
    const QString all = CheckLayout(&window, QStringLiteral("ENGLISH")).join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("BN_Cut (ENGLISH): text needs"))) << all.toStdString();
    // Does not say which of the two controls is named first, so the check is free to visit
    // siblings in either order.
    EXPECT_TRUE(all.contains(QStringLiteral("overlaps")) && all.contains(QStringLiteral("L_Over")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("L_Stray (ENGLISH): lies at 190,90"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("shows an accelerator mark"))) << all.toStdString();
    // The window has no object name yet, so its caption must not be reported as one; the second
    // half of the test then provokes exactly that.
    EXPECT_FALSE(all.contains(QStringLiteral("object name"))) << all.toStdString();

    // A caption left at the form's internal name.
    window.setObjectName(QStringLiteral("Dlg_Window"));
    window.setWindowTitle(QStringLiteral("Dlg_Window"));
    const QString named = CheckLayout(&window, QStringLiteral("ENGLISH")).join('\n');
    EXPECT_TRUE(named.contains(QStringLiteral("caption \"Dlg_Window\" is the form's object name")))
        << named.toStdString();
}

// What a person sees and the plain checks missed: a combo box too narrow for an item, one that
// shows nothing or an accelerator mark, a label that runs into its field, a value label too
// narrow for a value it can show, a grid lower than its rows, and two controls of one window
// (tabs, buttons, labels naming a field) or two items of one menu sharing an accelerator. Each fault is found, and the same controls sized and named
// apart pass.
TEST(LayoutCheckItself, FindsWhatAPersonSees)
{
    TestApp();
    // One fault with its cure: build adds the controls to an empty window, wrong when faulty is
    // true and right otherwise, and found is a piece of the problem text expected for the wrong
    // one. Apart from the fault the controls must pass every rule, because the right version has
    // to yield no problem at all.
    struct Case {
        const char* fault;
        std::function<void(QWidget&, bool faulty)> build;
        const char* found;
    };
    const std::vector<Case> cases = {
        {"combo narrower than its longest item",
         [](QWidget& w, bool faulty) {
             // The first item added becomes the current one, so the box displays the short "125k";
             // the width is found lacking only because the longer item counts as well.
             auto* box = new QComboBox(&w);
             box->setObjectName("CB_Baud");
             box->addItems({QStringLiteral("125k"), QStringLiteral("Rilevamento automatico")});
             box->setGeometry(10, 10, faulty ? 90 : 280, 24);
         },
         "CB_Baud (ENGLISH): text needs"},
        {"combo without text",
         [](QWidget& w, bool faulty) {
             // With no item added the current text is empty, which is the fault; one item is
             // enough to cure it, as it becomes current by itself.
             auto* box = new QComboBox(&w);
             box->setObjectName("CB_Mode");
             if (!faulty) box->addItem(QStringLiteral("Teach"));
             box->setGeometry(10, 10, 200, 24);
         },
         "CB_Mode (ENGLISH): combo box shows no text"},
        {"accelerator mark in a combo item",
         [](QWidget& w, bool faulty) {
             auto* box = new QComboBox(&w);
             box->setObjectName("CB_Auto");
             // The mark is a bracketed letter after a Japanese word, without any ampersand, so a
             // search for "&" alone would not find it.
             box->addItem(QString::fromUtf8(faulty ? "自動検出(A)" : "自動検出"));
             box->setGeometry(10, 10, 200, 24);
         },
         "shows an accelerator mark"},
        {"label touching its field",
         [](QWidget& w, bool faulty) {
             auto* label = new QLabel(QStringLiteral("Schrittgeschwindigkeit [%]"), &w);
             label->setObjectName("L_Speed");
             // The label is exactly as wide as its text wants, so the text is not cut and the
             // distance to the field is all that varies. It ends at 10 + width; the field starts 1
             // pixel further on, or kLabelGap when right.
             const int width = label->sizeHint().width();
             label->setGeometry(10, 10, width, 20);
             auto* edit = new QLineEdit(&w);
             edit->setGeometry(10 + width + (faulty ? 1 : kLabelGap), 8, 60, 24);
         },
         "L_Speed (ENGLISH): text \"Schrittgeschwindigkeit [%]\" ends 1 px before"},
        {"value label narrower than a value it can show",
         [](QWidget& w, bool faulty) {
             auto* value = new QLabel(QStringLiteral("Teach"), &w);
             value->setObjectName("L_Mode");
             // The label shows "Teach" at the moment; the declared longer value is what makes 60
             // pixels too few, although it is never displayed here.
             DeclareValues(value, {QStringLiteral("Teach"), QStringLiteral("Presence control at home position")});
             value->setGeometry(10, 10, faulty ? 60 : 300, 20);
         },
         "L_Mode (ENGLISH): text needs"},
        {"grid lower than its rows",
         [](QWidget& w, bool faulty) {
             auto* grid = new QTableWidget(6, 3, &w);
             grid->setObjectName("STG_Rows");
             // Four of the six rows are declared, so the grid need not be high enough for all of
             // them. The declaration comes before RowsHeight is asked for the height.
             DeclareVisibleRows(grid, 4);
             grid->setGeometry(10, 10, 300, faulty ? 60 : RowsHeight(grid));
         },
         "STG_Rows (ENGLISH): text needs"},
        {"two tabs of a row with one accelerator",
         [](QWidget& w, bool faulty) {
             auto* tabs = new QTabWidget(&w);
             tabs->setObjectName("PGC_Pages");
             // The tab widget takes over the page, so the bare new leaves nothing to delete. Both
             // tabs stand in the row at once, which is why their keys clash though only one page
             // is in front.
             tabs->addTab(new QWidget, QString::fromUtf8("ツール設定(&O)"));
             tabs->addTab(new QWidget, QString::fromUtf8(faulty ? "出力設定(&O)" : "出力設定(&U)"));
             tabs->setGeometry(10, 10, 380, 140);
         },
         "accelerator O of"},
        {"two buttons of one form with one accelerator",
         [](QWidget& w, bool faulty) {
             // The buttons have no object names, so the expected text identifies them by class and
             // caption. Case does not matter: the small p of "Sto&p" is reported as P and clashes
             // with "&Print", while "S&top" moves to T.
             auto* print = new QPushButton(QStringLiteral("&Print"), &w);
             print->setGeometry(10, 10, 100, 30);
             auto* stop = new QPushButton(faulty ? QStringLiteral("Sto&p") : QStringLiteral("S&top"), &w);
             stop->setGeometry(10, 60, 100, 30);
         },
         "accelerator P of QWidget/QPushButton \"Sto&p\" is also that of QWidget/QPushButton \"&Print\""},
        {"a tab and a button below it with one accelerator",
         [](QWidget& w, bool faulty) {
             auto* tabs = new QTabWidget(&w);
             tabs->setObjectName("PGC_Pages");
             tabs->addTab(new QWidget, QStringLiteral("&Output"));
             // The tabs end at y 110 and the button starts at 130, so the shared key is the only
             // fault; "O&pen" moves the button from O to P.
             tabs->setGeometry(10, 10, 380, 100);
             auto* open = new QPushButton(faulty ? QStringLiteral("&Open") : QStringLiteral("O&pen"), &w);
             open->setGeometry(10, 130, 100, 30);
         },
         "accelerator O of"},
        {"a label naming a field and a check box with one accelerator",
         [](QWidget& w, bool faulty) {
             auto* label = new QLabel(QStringLiteral("&Name"), &w);
             label->setGeometry(10, 10, 60, 20);
             auto* edit = new QLineEdit(&w);
             edit->setGeometry(90, 8, 120, 24);
             // The buddy is what turns the label's "&" into a key that jumps to the field; without
             // one, Qt would show the ampersand as plain text and there would be no N to clash
             // with the check box.
             label->setBuddy(edit);
             auto* box = new QCheckBox(faulty ? QStringLiteral("&New") : QStringLiteral("N&ew"), &w);
             box->setGeometry(10, 60, 100, 24);
         },
         "accelerator N of"},
        {"two items of one menu with one accelerator",
         [](QWidget& w, bool faulty) {
             // The menu is never opened, so the clash must be found while its items are off
             // screen. "O&ptions..." takes P instead of O; the F of the menu's own title is a
             // separate matter.
             auto* bar = new QMenuBar(&w);
             QMenu* file = bar->addMenu(QStringLiteral("&File"));
             file->addAction(QStringLiteral("&Open..."));
             file->addAction(faulty ? QStringLiteral("&Options...") : QStringLiteral("O&ptions..."));
             bar->setGeometry(0, 0, 400, 24);
         },
         "accelerator O of menu item \"&Options...\" is also that of \"&Open...\" in menu \"&File\""},
    };
    for (const Case& c : cases) {
        for (const bool faulty : {true, false}) {
            // A new window for each pass keeps the controls of one from disturbing the next; they
            // are its children and go with it.
            QWidget window;
            window.resize(400, 200);
            c.build(window, faulty);
            window.show();
            SettleWindow(&window);
            const QString all = CheckLayout(&window, QStringLiteral("ENGLISH")).join('\n');
            // A faulty window may report more than the expected problem, but the right one must
            // report nothing, which also guards against false alarms. The whole report is printed
            // on failure.
            if (faulty)
                EXPECT_TRUE(all.contains(QString::fromUtf8(c.found))) << c.fault << ":\n" << all.toStdString();
            else
                EXPECT_TRUE(all.isEmpty()) << c.fault << ", mended:\n" << all.toStdString();
        }
    }
}

}  // namespace
