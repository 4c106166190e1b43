// A device that runs only its boot loader, rescued as a technician does it: the qz_devsim program
// without a valid firmware, the program's main window from a fresh start with its main loop
// ticking, FW Update from the menu and the real loader, and the versions the device reports
// afterwards.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <functional>

#include "DemoProgram.h"
#include "MainFixture.h"
#include "link/DeviceIdentity.h"
#include "link/DeviceMessage.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "main/PrgFrm_Main.h"
#include "main/UDlg_SystemInfo.h"
#include "testsupport/DevsimProcess.h"
#include "texts/Texts.h"
#include "update/UFrm_LoaderConsole.h"

namespace {

class RescueEndToEnd : public MainFixture {
protected:
    bool WithDevice() override { return false; }
    void SetUp() override
    {
        MainFixture::SetUp();
        // The loader with the demo folder's scripts, hooks and images in the program folder.
        ASSERT_FALSE(CopyDemoProgram(appDir + "/", {"QZ9_FirmLoad", "QZ9_FSW", "QZ9_Logic"}).empty());
        // The loader and the device's restarts take real time: the link's time-outs read the
        // real clock.
        SetTickSource(nullptr);
    }
    // The simulator program, serving the demo device with the given arguments more, always on
    // the same socket: a device started anew is the same device to the program.
    void StartDevice(std::vector<std::string> more)
    {
        devsim.reset();
        std::vector<std::string> args = {"--profile", "demo", "--socket", lockDir + "/hid.sock"};
        args.insert(args.end(), more.begin(), more.end());
        devsim = std::make_unique<DevsimProcess>(std::string(QZ_STAGED_APP_DIR) + "/qz_devsim", args);
        ASSERT_FALSE(devsim->socket().empty()) << devsim->startError();
        ::setenv("QZ_DEVSIM", devsim->socket().c_str(), 1);
    }
    // One tick of the main loop as its timer gives it; the next follows once the device's answer
    // is in (a bounded wait), or after the timer's interval when no answer is awaited.
    void TimerTick()
    {
        Tick();
        if (LinkState.StatusAnswerPending || LinkState.AckPending)
            WaitReport(2000);
        else
            HidWaitForActivity(Frm_Main->Timer1.interval());
    }
    // Ticks until `done` holds; false when it did not within `ticks`.
    bool TickUntil(const std::function<bool()>& done, int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            TimerTick();
            if (done()) return true;
        }
        return false;
    }
    static bool InBootLoader()
    {
        return LinkState.DeviceOnline == 1 && MainFlags.BootState == 1 && LinkState.DeviceAvailable == 0;
    }
    static bool WithApplication()
    {
        return LinkState.DeviceOnline == 1 && MainFlags.BootState == 0 && LinkState.DeviceAvailable == 1;
    }
    // FW Update from the menu, its answers given; true when it ended with its success message.
    // A loader run that fails waits for a key in its window: the window is closed after a
    // bounded time, which ends the run, so that a failing update ends too.
    bool RunUpdate()
    {
        prompts->shown.clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [deadline] {
            if (std::chrono::steady_clock::now() < deadline) return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* console = qobject_cast<TFrm_LoaderConsole*>(w)) console->close();
        });
        watchdog.start(200);
        Frm_Main->FSWUpdate1->trigger();
        watchdog.stop();
        EXPECT_EQ(MainFlags.PollingSuspended, 0);
        return !prompts->shown.empty() && prompts->shown.back().text == DiskText(452, false) &&
               prompts->shown.back().kind == MsgKind::Information;
    }
    // Expects the versions the rescue brings, as the System info dialog shows them.
    void ExpectNewVersions()
    {
        ASSERT_TRUE(TickUntil([] { return Frm_Main->M_SystemInfo->isEnabled(); }, 10));
        QString firmware, loader, identity;
        QTimer::singleShot(0, [&] {
            firmware = Dlg_SystemInfo->L_FirmSoftwareVersion->text();
            loader = Dlg_SystemInfo->L_FirmLoaderVersion->text();
            identity = Dlg_SystemInfo->L_QZR9_ArticleNr->text();
            Dlg_SystemInfo->accept();
        });
        Frm_Main->M_SystemInfo->trigger();
        EXPECT_TRUE(firmware.startsWith("V01.18 ")) << firmware.toStdString();
        EXPECT_TRUE(loader.startsWith("V01.06 ")) << loader.toStdString();
        EXPECT_TRUE(identity.endsWith(" / L1.60")) << identity.toStdString();
        EXPECT_EQ(DeviceFirmwareVersion.minor, 18);
        EXPECT_EQ(DeviceLoaderVersion.minor, 6);
        EXPECT_EQ(DeviceHwRevision[0], 1);
        EXPECT_EQ(DeviceHwRevision[1], 6);
    }
    // The rescue's answers: the start warning, the note that a firmware must be chosen, the
    // file, and its confirmation.
    void AnswerRescue()
    {
        prompts->Answer(MsgResult::Ok);
        prompts->Answer(MsgResult::Ok);
        prompts->AnswerFile(appDir + "/QZ9_FSW/F619_118.HEX");
        prompts->Answer(MsgResult::Yes);
    }

    std::unique_ptr<DevsimProcess> devsim;
};

TEST_F(RescueEndToEnd, FromAFreshStartToTheNewVersions)
{
    StartDevice({"--no-firmware"});
    GoOnline();
    // The device stays in its boot loader, answering every status request, through more
    // requests than the link's sequence numbers count, and FW Update alone is offered.
    for (int round = 0; round < 300; ++round) {
        TimerTick();
        ASSERT_TRUE(InBootLoader()) << "round " << round << ": online " << LinkState.DeviceOnline << ", boot state "
                                    << MainFlags.BootState;
        ASSERT_TRUE(Frm_Main->FSWUpdate1->isEnabled()) << round;
    }
    EXPECT_FALSE(Frm_Main->SetupMenuEnabled());
    EXPECT_FALSE(Frm_Main->ManualMode1->isEnabled());
    EXPECT_FALSE(Frm_Main->Scanner1->isEnabled());
    EXPECT_FALSE(Frm_Main->M_SystemInfo->isEnabled());

    AnswerRescue();
    ASSERT_TRUE(RunUpdate()) << prompts->LastText();

    // The main loop finds the device back with its application and reads what it reports.
    ASSERT_TRUE(TickUntil(WithApplication, 200));
    EXPECT_TRUE(Frm_Main->SetupMenuEnabled());
    EXPECT_TRUE(Frm_Main->Scanner1->isEnabled());
    ExpectNewVersions();
}

// Two updates of a device with its application, then, in the same run of the program, a device
// in its boot loader: nothing of the earlier updates stands in the rescue's way.
TEST_F(RescueEndToEnd, AfterTwoUpdatesInTheSameRun)
{
    StartDevice({});
    GoOnline();
    ASSERT_TRUE(TickUntil(WithApplication, 20));
    // Everything newer: boot loader, firmware and logic.
    prompts->Answer(MsgResult::Ok);
    prompts->Answer(MsgResult::Yes);
    prompts->AnswerFile(appDir + "/QZ9_FSW/F619_118.HEX");
    prompts->Answer(MsgResult::Yes);
    ASSERT_TRUE(RunUpdate()) << prompts->LastText();
    ASSERT_TRUE(TickUntil(WithApplication, 200));
    EXPECT_EQ(DeviceFirmwareVersion.minor, 18);
    // The older firmware again; boot loader and logic are up to date.
    prompts->Answer(MsgResult::Ok);
    prompts->Answer(MsgResult::Yes);
    prompts->AnswerFile(appDir + "/QZ9_FSW/F619_117.06.123.HEX");
    prompts->Answer(MsgResult::Yes);
    ASSERT_TRUE(RunUpdate()) << prompts->LastText();
    ASSERT_TRUE(TickUntil(WithApplication, 200));
    EXPECT_EQ(DeviceFirmwareVersion.minor, 17);

    // A device whose flash holds no firmware takes its place.
    StartDevice({"--no-firmware"});
    ASSERT_TRUE(TickUntil(InBootLoader, 200));
    for (int round = 0; round < 20; ++round) {
        TimerTick();
        ASSERT_TRUE(InBootLoader()) << round;
    }
    AnswerRescue();
    ASSERT_TRUE(RunUpdate()) << prompts->LastText();
    ASSERT_TRUE(TickUntil(WithApplication, 200));
    ExpectNewVersions();
}

}  // namespace
