// The real progress window during an upload from the simulated device.
#include <QApplication>
#include <QProgressBar>

#include "TransferFixture.h"
#include "main/UDlg_Progress.h"
#include "testsupport/QtTestApp.h"

namespace {

// Records what the window shows whenever the bar moves.
class WatchedProgressBar : public TDlg_ProgressBar {
public:
    std::vector<bool> visibleAtPosition;
    // Keeps the flag's value at the latest move. -1 means that the bar was never moved.
    int activeAtPosition = -1;
    void SetPosition(int position) override
    {
        // The base class goes first, so that visibility is recorded as it is after the move.
        TDlg_ProgressBar::SetPosition(position);
        visibleAtPosition.push_back(isVisible());
        activeAtPosition = LongOperationActive;
    }
};

}  // namespace

class UploadWindow : public TransferFixture {};

TEST_F(UploadWindow, ShownWhileReadingAndHiddenBeforeTheMessage)
{
    // Qt needs its application object before the first widget is constructed.
    TestApp();
    WatchedProgressBar window;
    SetProgressWindow(&window);
    StoreFunction(3, MakePackedFunction(3));
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_EQ(window.windowTitle(), "Reading data from QZ");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.ProgressBar1->value(), 99);
    ASSERT_EQ(window.visibleAtPosition.size(), 512u);
    EXPECT_TRUE(window.visibleAtPosition.front());
    EXPECT_TRUE(window.visibleAtPosition.back());
    EXPECT_EQ(window.activeAtPosition, 1);

    // A failing upload hides the window before its message appears.
    qzsim::Fault f;
    f.kind = qzsim::FaultKind::ErrorAnswer;
    f.command = 0x24;
    f.objectId = 2;
    f.code = 17;
    AddFault(f);
    // Starts as true, so that the check below also fails if no message came at all.
    bool visibleAtMessage = true;
    // Notes whether the window is visible at the moment of the message, then passes the call on so
    // that it is still recorded in shown.
    struct Probe : ScriptedPrompts {
        TDlg_ProgressBar* w;
        bool* seen;
        MsgResult MessageBox(MsgKind k, const std::u16string& c, const std::u16string& t, MsgButtons b) override
        {
            *seen = w->isVisible();
            return ScriptedPrompts::MessageBox(k, c, t, b);
        }
    };
    // prompts is empty from here on, so messages have to be read from the probe.
    prompts.reset();
    Probe probe;
    probe.w = &window;
    probe.seen = &visibleAtMessage;
    EXPECT_EQ(UploadConfiguration(&GlobalErrorInfo), 0);
    ASSERT_EQ(probe.shown.size(), 1u);
    EXPECT_FALSE(visibleAtMessage);
    // The read fails at function 2, where 2 * 100 / 513 is still 0.
    EXPECT_EQ(window.ProgressBar1->value(), 0);
    // The window is a local object, so the fixture's progress object has to be registered again
    // before it goes out of scope.
    SetProgressWindow(&progress);
}
