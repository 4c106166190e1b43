// The main loop against the simulated device, its timer driven by hand.
#include <QAction>
#include <algorithm>
#include <functional>

#include "MainFixture.h"
#include "config/ConfigState.h"
#include "link/DeviceIdentity.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "main/UFrm_Message.h"
#include "editors/UDlg_Program.h"
#include "scanner/ScannerSetService.h"
#include "scanner/ScannerState.h"
#include "transfer/LinkAccess.h"
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

namespace {

QString Qzr(int n) { return ToQString(SectionText(int16_t(n), u"STAT_QZR", 80)); }

DeviceMessage Command(uint8_t sub)
{
    DeviceMessage m = MakeRequest(0x02, 0x37);
    m[4] = sub;
    m[5] = m[6] = 0xFF;
    return m;
}

class MainLoop : public MainFixture {
protected:
    TStatusBar* Bar() { return Frm_Main->StatusBar1; }
    qzsim::Fault Fault(qzsim::FaultKind kind, uint8_t command, int count = 1)
    {
        qzsim::Fault f;
        f.kind = kind;
        f.command = command;
        f.count = count;
        return f;
    }
};

TEST_F(MainLoop, FirstOpeningGoesOnlineAndDecodesTheStatus)
{
    SetStatus([](qzsim::SimStatusRecord& s) {
        s.stateBits = 0x01;
        s.currentValue = 4512;
        s.objectValue = -250;
        s.moduleFlags = 0x10;
    });
    GoOnline();
    EXPECT_EQ(LinkState.DeviceOpened, 1);
    EXPECT_EQ(LinkState.DeviceOnline, 1);
    EXPECT_EQ(Frm_Main->Timer1.interval(), 120);
    EXPECT_TRUE(Frm_Main->SetupMenuEnabled());
    EXPECT_TRUE(VersionFlags & VF_DEVICE_VALID);
    EXPECT_EQ(Bar()->PanelText(3), ToQString(DiskText(170, false)));
    EXPECT_EQ(Bar()->PanelText(4), " 45.12 \u00B0");
    EXPECT_EQ(Bar()->PanelText(5), " -2.50 \u00B0");
    EXPECT_EQ(IoModuleFlags, 0x10);
    Tick();
    EXPECT_TRUE(Frm_Main->M_SystemInfo->isEnabled());
}

TEST_F(MainLoop, TenSilentPollsTakeTheDeviceOffline)
{
    GoOnline();
    StatusRound();
    model->AddFault(Fault(qzsim::FaultKind::NoAnswer, 0x21, -1));
    Tick();  // the unanswered request goes out; its own poll counts
    for (int i = 0; i < 8; ++i) Tick();
    EXPECT_EQ(LinkState.DeviceOnline, 1);
    EXPECT_EQ(Frm_Main->Timer1.interval(), 120);
    Tick();  // the tenth poll without an answer
    EXPECT_EQ(LinkState.DeviceOnline, 0);
    EXPECT_EQ(LinkState.StatusAnswerPending, 0);
    EXPECT_EQ(Frm_Main->Timer1.interval(), 800);
    EXPECT_FALSE(Frm_Main->SetupMenuEnabled());
    for (int panel : {3, 4, 5}) EXPECT_EQ(Bar()->PanelText(panel), "-----");
    EXPECT_EQ(StatusPanelColour(8), clRed);
    // Back: the first answer makes the online edge.
    model->ClearFaults();
    StatusRound();
    StatusRound();
    EXPECT_EQ(LinkState.DeviceOnline, 1);
    EXPECT_EQ(Frm_Main->Timer1.interval(), 120);
    EXPECT_TRUE(Frm_Main->SetupMenuEnabled());
}

TEST_F(MainLoop, OneQueuedCommandPerTickAndNoStatusRequestWhileAnyIsQueued)
{
    GoOnline();
    StatusRound();
    WaitReport(200);
    Tick();
    ClearReceived();
    QueueMessage(Command(6));  // older
    QueueMessage(Command(7));  // newer
    for (int i = 0; i < 8; ++i) {
        Tick();
        WaitReport(300);
    }
    const auto commands = ReceivedCommands();
    ASSERT_GE(commands.size(), 3u);
    // Whatever status request was outstanding is answered first; then the two commands, the older
    // first, each after the other's acknowledge; then status requests again.
    std::vector<uint8_t> subCommands;
    model->Locked([&](qzsim::DeviceModel& m) {
        for (const auto& message : m.receivedMessages())
            if (message.command() == 0x02) subCommands.push_back(message.bytes[4]);
        return 0;
    });
    EXPECT_EQ(subCommands, (std::vector<uint8_t>{6, 7}));
    size_t first = 0, second = 0;
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i] == 0x02) (first ? second : first) = i + 1;
    ASSERT_GT(second, first);
    EXPECT_EQ(second, first + 1) << "no status request between two queued commands";
    EXPECT_EQ(commands.back(), 0x21);
    EXPECT_EQ(MessageQueue.Count, 0);
}

TEST_F(MainLoop, StepCommandLeavesTheQueueWhenItIsSent)
{
    GoOnline();
    WaitReport(200);
    Tick();
    WaitReport(200);
    Tick();
    LinkState.StatusAnswerPending = 0;
    QueueMessage(Command(3));
    Tick();
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(LinkState.NoAckSent, 1);
    EXPECT_EQ(LinkState.AckPending, 1);
}

TEST_F(MainLoop, ErrorAnswerOfACommandIsShownThroughTheErrorDisplay)
{
    GoOnline();
    LinkState.StatusAnswerPending = 0;
    auto f = Fault(qzsim::FaultKind::ErrorAnswer, 0x02);
    f.code = 7;
    f.section = 2;
    f.parameter = 3;
    model->AddFault(f);
    auto g = Fault(qzsim::FaultKind::ErrorAnswerNoParam, 0x02);  // taken once the first is used up
    g.code = 9;
    g.section = 2;
    model->AddFault(g);
    prompts->Clear();
    ErrorParamIndex = 12;
    QueueMessage(Command(6));
    Tick();
    WaitReport();
    Tick();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].text, BuildErrorMessage(ErrorInfo{7, KIND_ERROR, ERR_COMM, 1, 3, 0}));
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
    EXPECT_EQ(ErrorParamIndex, -1);
    EXPECT_TRUE(Frm_Main->Timer1.isActive());
    Frm_Main->Timer1.stop();
    EXPECT_EQ(MessageQueue.Count, 0);

    QueueMessage(Command(6));
    Tick();
    WaitReport();
    Tick();
    ASSERT_EQ(prompts->shown.size(), 2u);
    EXPECT_EQ(prompts->shown[1].text, BuildErrorMessage(ErrorInfo{9, KIND_ERROR, ERR_COMM, 1, 0, 0}));
    Frm_Main->Timer1.stop();
}

TEST_F(MainLoop, BootLoaderStateComesAndGoesWithEmptyStatusAnswers)
{
    GoOnline();
    model->Locked([](qzsim::DeviceModel& m) { return m.bootLoaderMode() = true; });
    StatusRound();
    StatusRound();
    EXPECT_EQ(MainFlags.BootState, 1);
    EXPECT_EQ(LinkState.DeviceAvailable, 0);
    EXPECT_FALSE(Frm_Main->SetupMenuEnabled());
    EXPECT_FALSE(Frm_Main->Scanner1->isEnabled());
    EXPECT_TRUE(Frm_Main->FSWUpdate1->isEnabled());
    EXPECT_EQ(Bar()->PanelText(0), Qzr(10));
    EXPECT_EQ(StatusPanelColour(6), clGray);
    model->Locked([](qzsim::DeviceModel& m) { return m.bootLoaderMode() = false; });
    StatusRound();
    StatusRound();
    EXPECT_EQ(MainFlags.BootState, 0);
    EXPECT_EQ(LinkState.DeviceAvailable, 1);
    EXPECT_TRUE(Frm_Main->SetupMenuEnabled());
    EXPECT_TRUE(Frm_Main->Scanner1->isEnabled());
}

// The device comes back after a gap in its boot loader (it restarted), which answers status
// requests only: the tick that takes its first answer reads no identity from it, so it waits for
// nothing; version and identity are read once its application answers. The link's clock runs half a
// second at every look while the device runs its boot loader, so a wait shows as time.
TEST_F(MainLoop, ADeviceBackInItsBootLoaderHoldsNoTickUp)
{
    GoOnline();
    SetTickSource([this] {
        return now.fetch_add(model->Locked([](qzsim::DeviceModel& m) { return m.bootLoaderMode(); }) ? 500u : 0u);
    });
    server->Unplug();
    for (int i = 0; i < 40 && LinkState.DeviceOnline; ++i) {
        Tick();
        WaitReport(20);
    }
    ASSERT_EQ(LinkState.DeviceOnline, 0);
    model->Locked([](qzsim::DeviceModel& m) { return m.bootLoaderMode() = true; });
    server->Replug();
    uint32_t longest = 0;
    for (int i = 0; i < 400 && !LinkState.DeviceOnline; ++i) {
        const uint32_t before = now;
        Tick();
        longest = std::max(longest, uint32_t(now - before));
        WaitReport(50);
    }
    ASSERT_EQ(LinkState.DeviceOnline, 1);
    EXPECT_EQ(MainFlags.BootState, 1);
    EXPECT_LT(longest, uint32_t(10 * kMainLoopTickMs));
    model->Locked([](qzsim::DeviceModel& m) { return m.bootLoaderMode() = false; });
    StatusRound();
    StatusRound();
    EXPECT_EQ(MainFlags.BootState, 0);
    EXPECT_FALSE(DeviceIdentityKey().empty());
    EXPECT_TRUE(VersionFlags & VF_DEVICE_VALID);
}

TEST_F(MainLoop, StatusFlagsAndValuesReachThePanelsAndShortRecordsMarkTheDevice)
{
    GoOnline();
    SetStatus([](qzsim::SimStatusRecord& s) {
        s.statusFlags = 0x0001;
        s.currentValue = 1234;
        s.moduleFlags = 0x01;
    });
    StatusRound();
    StatusRound();
    EXPECT_EQ(Bar()->PanelText(0), Qzr(8));
    EXPECT_EQ(Bar()->PanelText(4), " 12.34 mm");
    // An older firmware's record of 30 bytes: the rest reads as zero, the device counts as older.
    auto f = Fault(qzsim::FaultKind::ShortStatus, 0x21);
    f.statusLength = 30;
    model->AddFault(f);
    VersionFlags &= ~VF_DEVICE_OLDER;
    StatusRound();
    StatusRound();
    EXPECT_TRUE(VersionFlags & VF_DEVICE_OLDER);
    EXPECT_EQ(Bar()->PanelText(0), "");
    EXPECT_EQ(LastDeviceStatus.StatusFlags, 0);
    EXPECT_EQ(LastDeviceStatus.CurrentValue, 0);
}

TEST_F(MainLoop, TeachResultOfAStatusAnswerReachesItsTarget)
{
    double value = 0;
    QObject editor;
    QObject::connect(&StatusHub::Instance(), &StatusHub::FunctionEditorObjectAngle, &editor,
                     [&](double v) { value = v; });
    GoOnline();
    TeachResultTarget = 0x1000 + 5;
    SetStatus([](qzsim::SimStatusRecord& s) {
        s.stateBits = 0x08;
        s.objectValue = 4512;
    });
    StatusRound();
    StatusRound();
    EXPECT_DOUBLE_EQ(value, 45.12);
    EXPECT_EQ(TeachResultTarget, -1);
}

TEST_F(MainLoop, AcknowledgeWhileOfflineStillDropsTheRestOfTheQueue)
{
    GoOnline();
    StatusRound();
    ClearReceived();
    model->AddFault(Fault(qzsim::FaultKind::NoAnswer, 0x21, -1));
    for (int i = 0; i < 12 && LinkState.DeviceOnline; ++i) Tick();
    ASSERT_EQ(LinkState.DeviceOnline, 0);
    ASSERT_TRUE(WaitReceived(1));  // the unanswered request has reached the device
    model->ClearFaults();
    ClearReceived();
    QueueMessage(Command(6));
    QueueMessage(Command(7));
    Tick();  // offline, the older command still goes out
    WaitReport();
    Tick();  // its acknowledge: the device is back, but the queue left from offline is dropped
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(LinkState.AckPending, 0);
    for (int i = 0; i < 4; ++i) {
        Tick();
        WaitReport(300);
    }
    std::vector<uint8_t> subCommands;
    model->Locked([&](qzsim::DeviceModel& m) {
        for (const auto& message : m.receivedMessages())
            if (message.command() == 0x02) subCommands.push_back(message.bytes[4]);
        return 0;
    });
    EXPECT_EQ(subCommands, std::vector<uint8_t>{6});
}

TEST_F(MainLoop, AnotherAnswerRedrawsANewStatusBarFromTheLastStatus)
{
    SetStatus([](qzsim::SimStatusRecord& s) {
        s.stateBits = 0x08;
        s.currentValue = 4512;
        s.objectValue = 1000;
        s.statusFlags = 0x0001;
    });
    GoOnline();
    StatusRound();
    ASSERT_EQ(LinkState.StatusAnswerPending, 0);
    ASSERT_EQ(Bar()->PanelText(4), " 45.12 \u00B0");
    // A request of another kind gets an answer that is no status answer.
    DeviceMessage info = MakeRequest(0x2A, 1);
    info[4] = 0;
    QueueMessage(info);
    Tick();
    ASSERT_TRUE(WaitReport());
    // Meanwhile another window's bar takes the status, and a teach waits for its result.
    TStatusBar other;
    ActiveStatusBar = &other;
    double taught = 0;
    QObject editor;
    QObject::connect(&StatusHub::Instance(), &StatusHub::FunctionEditorObjectAngle, &editor,
                     [&](double v) { taught = v; });
    TeachResultTarget = 0x1000 + 3;
    Tick();
    EXPECT_EQ(other.PanelText(4), " 45.12 \u00B0");
    EXPECT_EQ(other.PanelText(5), " 10.00 \u00B0");
    EXPECT_EQ(other.PanelText(0), Qzr(8));
    // The old record is not a teach result.
    EXPECT_EQ(TeachResultTarget, 0x1003);
    EXPECT_EQ(taught, 0);
    ActiveStatusBar = Bar();
}

TEST_F(MainLoop, PolledWhileHeldDoesNothing)
{
    GoOnline();
    ClearReceived();
    MainFlags.PollingSuspended = 1;
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_TRUE(ReceivedCommands().empty());
}

}  // namespace

namespace {

class WaitWindow : public MainFixture {
protected:
    // The device stops answering until the link counts it as gone; `whileAway` runs before it
    // answers again (the fault cleared only after the unanswered request has reached it).
    void DeviceAway(const std::function<void()>& whileAway = nullptr)
    {
        ClearReceived();
        FallSilent(0x21);
        for (int i = 0; i < 12 && LinkState.DeviceOnline; ++i) Tick();
        ASSERT_EQ(LinkState.DeviceOnline, 0);
        ASSERT_TRUE(WaitReceived(1));
        if (whileAway) whileAway();
        model->ClearFaults();
        ClearReceived();
    }
    // A restarting command was queued: the wait window is shown modally while the timer keeps
    // ticking, until the main loop closes it (or, failing that, a time-out).
    void WaitModallyForTheDevice()
    {
        SaveResetState = 1;
        Frm_Main->Timer1.start(5);
        bool closedByHand = false;
        // A timer of this wait only: it must not fire into a later test once the wait has ended.
        QTimer timeOut;
        timeOut.setSingleShot(true);
        QObject::connect(&timeOut, &QTimer::timeout, [&] {
            closedByHand = true;
            Frm_Message->reject();
        });
        timeOut.start(10000);
        ShowWaitForDeviceModal(StatText(29));
        Frm_Main->Timer1.stop();
        EXPECT_FALSE(closedByHand);
        EXPECT_EQ(SaveResetState, 0);
    }
};

TEST_F(WaitWindow, ModalWaitIsClosedByTheMainLoopWhenTheDeviceIsBack)
{
    GoOnline();
    DeviceAway();
    WaitModallyForTheDevice();
    EXPECT_EQ(Frm_Message->L_Message->text(), ToQString(StatText(29)));
}

// The device restarts while the wait window is shown: it goes silent, comes back with another
// detected head, and the main loop ends the wait.
class ResetWait : public WaitWindow {
protected:
    void RestartWithDetectedHead(const std::string& head)
    {
        DeviceAway([&] {
            model->Locked([&](qzsim::DeviceModel& m) {
                m.Extension<qzsim::ScannerSetService>()->sets()[0] = qzsim::MakeScannerSet(head);
                return 0;
            });
        });
        WaitModallyForTheDevice();
    }
    // The settings dialog's scanner list as New builds it from the device, with `index` chosen.
    void ShowScannerList(int index)
    {
        AutoDetectText = "Old head*";
        QComboBox* list = Dlg_Program->CB_GS_Scanner;
        list->clear();
        list->addItems({QStringLiteral("WZ_AutoDetect"), QStringLiteral("Head one"), QStringLiteral("Head two")});
        list->setCurrentIndex(index);
        Dlg_Program->L_TS_Scanner->setText(QStringLiteral("as shown before"));
    }
    bool ScannerSetsRead()
    {
        for (uint8_t command : ReceivedCommands())
            if (command == 0x29) return true;
        return false;
    }
};

TEST_F(ResetWait, SettingsDialogInFrontReadsTheDetectedHeadAgain)
{
    GoOnline();
    struct Case {
        int windowMode;
        int index;
        const char* label;  // expected afterwards
        bool read;          // the device's set 0 read again
    } cases[] = {
        {2, 0, "New head*", true},         // auto-detection chosen: the new name
        {2, 1, "Head one", true},          // a head chosen: the list's text
        {2, -1, nullptr, true},            // nothing chosen: DISK_TXT 144
        {1, 0, "as shown before", false},  // the main window in front: nothing read
        {4, 0, "as shown before", false},  // manual mode in front: nothing read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window mode " << c.windowMode << ", index " << c.index);
        WindowMode = c.windowMode;
        ShowScannerList(c.index);
        RestartWithDetectedHead("New head");
        const QString expected = c.label ? QString::fromUtf8(c.label) : ToQString(DiskText(144, false));
        EXPECT_EQ(Dlg_Program->L_TS_Scanner->text(), expected);
        EXPECT_EQ(ScannerSetsRead(), c.read);
        EXPECT_EQ(AutoDetectText, c.read ? "New head*" : "Old head*");
    }
    WindowMode = 1;
}

TEST_F(ResetWait, NoWaitNoRead)
{
    // The device comes back after a dropout nobody asked for: nothing is read again.
    GoOnline();
    WindowMode = 2;
    ShowScannerList(0);
    DeviceAway();
    for (int i = 0; i < 40 && !LinkState.DeviceOnline; ++i) StatusRound();
    ASSERT_EQ(LinkState.DeviceOnline, 1);
    EXPECT_FALSE(ScannerSetsRead());
    EXPECT_EQ(Dlg_Program->L_TS_Scanner->text(), QStringLiteral("as shown before"));
    WindowMode = 1;
}

TEST_F(WaitWindow, OneClickCloneModeShowsItsMessageOnTheFirstTick)
{
    OneClickCloneMode = 1;
    Tick();
    ASSERT_NE(Frm_Main->OneClickMessageWindow, nullptr);
    EXPECT_EQ(Frm_Main->OneClickMessageWindow->L_Message->text(), ToQString(StatText(81)));
    EXPECT_TRUE(Frm_Main->OneClickMessageWindow->isVisible());
    TFrm_Message* first = Frm_Main->OneClickMessageWindow;
    Tick();
    EXPECT_EQ(Frm_Main->OneClickMessageWindow, first);
}

}  // namespace

namespace {

TEST_F(MainLoop, ErrorBitsAreShownWithTheDevicesDetails)
{
    GoOnline();
    model->Locked([](qzsim::DeviceModel& m) {
        std::vector<uint8_t> details(58, 0);
        details[0] = 11;  // detail of error bit 0
        details[2] = 33;  // detail of error bit 2
        m.infoBlocks()[25] = details;
        m.status().errorBits = 0x05;
        return 0;
    });
    StatusRound();
    StatusRound();
    EXPECT_EQ(Bar()->PanelText(0), "2* " + Qzr(3) + " [33]");
    EXPECT_EQ(StatusMessageList, ToU16(Qzr(1) + " [11]\n" + Qzr(3) + " [33]\n"));
}

}  // namespace
