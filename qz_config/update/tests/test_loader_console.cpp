// The loader's window: output as a console shows it, keys passed on, the input ended when it
// is closed, and its end with the loader's; and the menu entry that starts the update.
#include <QAction>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>

#include "FakeProcess.h"
#include "MainFixture.h"
#include "link/MainLoopState.h"
#include "main/PrgFrm_Main.h"
#include "texts/Texts.h"
#include "update/LoaderRuns.h"
#include "update/UFrm_LoaderConsole.h"

namespace {

TEST(LoaderConsole, ShowsOutputAsAConsoleDoes)
{
    struct Case {
        std::string output;
        QString shown;
    } cases[] = {
        {"Loading\n *  400\r *  800\r *  c00\nDone\n", "Loading\n *  c00\nDone\n"},
        {"abcdef\rXY\n", "XYcdef\n"},
        {"line\r\n", "line\n"},
        {"tab\there\b\bXX", "tab\theXX"},
        {"no end", "no end"},
    };
    for (const auto& c : cases) {
        qzplatform::FakeLauncher fake;
        fake.Add({0, c.output, {true, 0, 0, 0}});
        auto child = fake.Start("/app/fwldr32", {}, nullptr);
        TFrm_LoaderConsole console(*child);
        console.exec();  // closes by itself once the loader has ended
        EXPECT_TRUE(console.Ended());
        EXPECT_EQ(console.M_Output->toPlainText(), c.shown) << c.output;
    }
}

TEST(LoaderConsole, KeysReachTheLoaderAndClosingEndsItsInput)
{
    qzplatform::FakeLauncher fake;
    auto child = fake.Start("/app/fwldr32", {}, nullptr);
    TFrm_LoaderConsole console(*child);
    QTest::keyClick(&console, Qt::Key_J);
    QTest::keyClick(&console, Qt::Key_Return);
    QTest::keyClick(&console, Qt::Key_Escape);
    EXPECT_EQ(fake.starts()[0].input, "j\n\x1b");
    EXPECT_FALSE(fake.starts()[0].inputClosed);
    console.close();
    EXPECT_TRUE(fake.starts()[0].inputClosed);
}

TEST(LoaderConsole, RealLoaderWaitsForAKeyInTheWindow)
{
    // A run whose script is missing fails and waits for a key; the key typed in the window
    // ends it with exit code 1.
    const char* app = std::getenv("QZ_APP_DIR");
    ASSERT_TRUE(app);
    qzplatform::PosixLauncher launcher;
    auto child = launcher.Start(std::string(app) + "/fwldr32", {"H:E", "=", "/nonexistent/script"}, nullptr);
    ASSERT_TRUE(child);
    TFrm_LoaderConsole console(*child);
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (console.M_Output->toPlainText().contains("Please press any key!")) {
            poll.stop();
            QTest::keyClick(&console, Qt::Key_Space);
        } else if (++waited > 1000) {
            poll.stop();
            console.close();  // ends its input: the loader ends too
        }
    });
    poll.start(20);
    console.exec();
    ASSERT_TRUE(console.Ended());
    EXPECT_TRUE(console.Status().exited);
    EXPECT_EQ(console.Status().code, 1);
    EXPECT_TRUE(console.M_Output->toPlainText().contains("Configuration file not found!"))
        << console.M_Output->toPlainText().toStdString();
}

class UpdateMenu : public MainFixture {
protected:
    qzsim::DeviceProfile Profile() override { return qzsim::MakeProfile("demo"); }
};

TEST_F(UpdateMenu, FwUpdateIsBoundAndHoldsThePollingToItsEnd)
{
    EXPECT_FALSE(Frm_Main->FSWUpdate1->isEnabled());
    GoOnline();
    ASSERT_TRUE(Frm_Main->FSWUpdate1->isEnabled());
    int heldDuringTheWarning = -1;
    struct Hold : ScriptedPrompts {
        int* seen;
        MsgResult MessageBox(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                             MsgButtons buttons) override
        {
            *seen = MainFlags.PollingSuspended;
            ScriptedPrompts::MessageBox(kind, caption, text, buttons);
            return MsgResult::Cancel;  // the start warning closed without OK
        }
    } hold;
    hold.seen = &heldDuringTheWarning;
    Frm_Main->FSWUpdate1->trigger();
    ASSERT_EQ(hold.shown.size(), 1u);
    EXPECT_EQ(hold.shown[0].text, StatText(67));
    EXPECT_EQ(heldDuringTheWarning, 1);
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

}  // namespace
