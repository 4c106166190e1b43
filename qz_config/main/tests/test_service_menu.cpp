// The main window's service commands driven through their menu entries, headless: the support
// mode's access codes and levels, the enabling of the entries per device, factory defaults and
// reset through the device's restart, and the PROFINET update against the qz_devsim program.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "MainFixture.h"
#include "MemoryMap.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "link/HidTransport.h"
#include "link/VersionCheck.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "main/PrgFrm_Main.h"
#include "main/ServiceCodes.h"
#include "main/StatusHub.h"
#include "main/UFrm_Message.h"
#include "main/UPasswordDlg.h"
#include "system/SystemService.h"
#include "testsupport/DevsimProcess.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "transfer/Transfer.h"

namespace {

class SupportMode : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        std::string error;
        ASSERT_TRUE(SetServiceCode(1, "qzsupp", &error, 10000)) << error;
        ASSERT_TRUE(SetServiceCode(2, "qzserv7", &error, 10000)) << error;
        QObject::connect(&StatusHub::Instance(), &StatusHub::ServiceLevelChanged, Frm_Main,
                         [this](int32_t level) { levels.push_back(level); });
        // The support mode is offered while a device is connected.
        GoOnline();
        StatusRound();
        ASSERT_TRUE(Frm_Main->M_Support->isEnabled());
    }
    // Clicks M_Support; when the password prompt opens, types `code` and presses OK (or
    // Cancel when `code` is null). False when a prompt was expected and none opened.
    bool Click(const char* code)
    {
        opened = false;
        QTimer::singleShot(0, [this, code] {
            if (!PasswordDlg->isVisible()) return;
            opened = true;
            typedBefore = PasswordDlg->Password->text();
            if (!code) {
                PasswordDlg->CancelBtn->click();
                return;
            }
            PasswordDlg->Password->setText(QString::fromUtf8(code));
            PasswordDlg->OKBtn->click();
        });
        Frm_Main->M_Support->trigger();
        QApplication::processEvents();
        now += 60000;  // past the wait that a wrong code imposes on the next try
        return opened;
    }
    bool CustomTab() const { return Dlg_Program->PGC_Settings->isTabVisible(PAGE_CUSTOM_SETTINGS); }

    std::vector<int32_t> levels;
    bool opened = false;
    QString typedBefore;
};

TEST_F(SupportMode, EachCodeGrantsItsLevelAndEveryOtherTextIsWrong)
{
    struct Case {
        const char* typed;
        int32_t level;
        int16_t disk;  // the note shown; 0: the wrong-code error
    };
    const Case cases[] = {
        {"qzsupp", 1, 351}, {"qzserv7", 2, 458}, {"Qzsupp", 0, 0}, {"qzsupp ", 0, 0},
        {" qzsupp", 0, 0},  {"", 0, 0},          {"qzserv", 0, 0}, {"QZSERV7", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts->Clear();
        levels.clear();
        ASSERT_TRUE(Click(c.typed));
        EXPECT_TRUE(typedBefore.isEmpty());  // every prompt starts empty, also after a wrong code
        EXPECT_TRUE(PasswordDlg->Password->text().isEmpty());
        EXPECT_EQ(MainFlags.ServiceLevel, c.level);
        EXPECT_EQ(Frm_Main->M_Support->isChecked(), c.level != 0);
        EXPECT_EQ(CustomTab(), c.level == 2);  // level 1 does not show the custom settings
        ASSERT_EQ(prompts->shown.size(), 1u);
        if (c.disk) {
            EXPECT_EQ(prompts->shown[0].text, DiskText(c.disk, false));
            EXPECT_EQ(prompts->shown[0].buttons, MsgButtons::Ok);
            EXPECT_EQ(levels, std::vector<int32_t>{c.level});
            // The next click ends the level without a question.
            prompts->Clear();
            EXPECT_FALSE(Click("unused"));
            EXPECT_TRUE(prompts->shown.empty());
            EXPECT_EQ(MainFlags.ServiceLevel, 0);
            EXPECT_FALSE(Frm_Main->M_Support->isChecked());
            EXPECT_FALSE(CustomTab());
            EXPECT_EQ(levels, (std::vector<int32_t>{c.level, 0}));
        } else {
            EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
            EXPECT_EQ(prompts->shown[0].text, SectionText(26, u"ERR_HOST", 80));
            EXPECT_TRUE(levels.empty());
        }
    }
}

TEST_F(SupportMode, CancelChangesNothingAndLevelsChangeOnlyThroughZero)
{
    ASSERT_TRUE(Click(nullptr));
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(MainFlags.ServiceLevel, 0);
    EXPECT_FALSE(Frm_Main->M_Support->isChecked());  // the click's own toggle is undone
    EXPECT_TRUE(levels.empty());
    // From level 1 to level 2: one click ends level 1, the next asks.
    ASSERT_TRUE(Click("qzsupp"));
    EXPECT_FALSE(Click("qzserv7"));
    EXPECT_EQ(MainFlags.ServiceLevel, 0);
    ASSERT_TRUE(Click("qzserv7"));
    EXPECT_EQ(MainFlags.ServiceLevel, 2);
    EXPECT_EQ(levels, (std::vector<int32_t>{1, 0, 2}));
}

TEST_F(SupportMode, WithNoCodeSetEveryCodeIsWrong)
{
    std::string error;
    ASSERT_TRUE(SetServiceCode(1, "", &error, 10000)) << error;
    ASSERT_TRUE(SetServiceCode(2, "", &error, 10000)) << error;
    for (const char* typed : {"qzsupp", "qzserv7", ""}) {
        prompts->Clear();
        ASSERT_TRUE(Click(typed));
        EXPECT_EQ(MainFlags.ServiceLevel, 0);
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
    }
}

// The device menu's entries as each kind of device leaves them once it is open.
class ServiceEntries : public MainFixture {
protected:
    qzsim::DeviceProfile Profile() override { return qzsim::MakeProfile(profileName); }
    std::string profileName = "standard";
};

class ServiceEntriesOld : public ServiceEntries {
public:
    ServiceEntriesOld() { profileName = "old"; }
};

class ServiceEntriesProfinet : public ServiceEntries {
public:
    ServiceEntriesProfinet() { profileName = "profinet"; }
};

void ExpectEntries(TFrm_Main* w, bool factoryDefaults, bool tpsUpdate)
{
    EXPECT_TRUE(w->SetupMenuEnabled());
    EXPECT_EQ(w->M_FactoryDefaults->isEnabled(), factoryDefaults);
    EXPECT_TRUE(w->M_Reset->isEnabled());
    EXPECT_FALSE(w->M_ClearEEPROM->isVisible());
    EXPECT_FALSE(w->M_ClearNonVolatileMemory->isVisible());
    EXPECT_EQ(w->M_TPS_Update->isEnabled(), tpsUpdate);
    EXPECT_TRUE(w->M_Support->isEnabled());
    EXPECT_TRUE(w->M_Support->isCheckable());
    EXPECT_TRUE(w->M_SystemInfo->isEnabled());
}

TEST_F(ServiceEntries, AtStartUpOnlyTheDeviceMenuIsOff)
{
    EXPECT_FALSE(Frm_Main->SetupMenuEnabled());
    EXPECT_TRUE(Frm_Main->M_FactoryDefaults->isEnabled());  // inside the disabled menu
    EXPECT_TRUE(Frm_Main->M_ClearNonVolatileMemory->isVisible());
    EXPECT_FALSE(Frm_Main->M_TPS_Update->isEnabled());
    EXPECT_FALSE(Frm_Main->M_Support->isEnabled());
    GoOnline();
    StatusRound();
    ExpectEntries(Frm_Main, true, false);
}

TEST_F(ServiceEntriesOld, ADeviceWithoutParameter66GetsNoFactoryDefaults)
{
    GoOnline();
    StatusRound();
    EXPECT_EQ(DeviceParamVersion, 0x2A2F3424u);
    ExpectEntries(Frm_Main, false, false);
}

TEST_F(ServiceEntriesProfinet, ADeviceWithAProfinetModuleOffersItsUpdate)
{
    GoOnline();
    StatusRound();
    ExpectEntries(Frm_Main, true, true);
}

// Factory defaults and reset from the menu, through the device's restart.
class SystemCommandRun : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        model->Locked([](qzsim::DeviceModel& m) {
            m.Extension<qzsim::SystemService>()->options().restartAway = std::chrono::milliseconds(200);
            return 0;
        });
        GoOnline();
        StatusRound();
    }
    std::vector<uint8_t> SystemCommandsReceived()
    {
        return model->Locked(
            [](qzsim::DeviceModel& m) { return m.Extension<qzsim::SystemService>()->systemCommands(); });
    }
};

TEST_F(SystemCommandRun, FactoryDefaultsRestartTheDeviceAndTheWaitEndsWhenItIsBack)
{
    // Jog commands still queued are dropped for the system command.
    DeviceMessage jog = MakeRequest(0x02, 55);
    jog[4] = 6;
    QueueMessage(jog);
    QueueMessage(jog);
    prompts->Answer(MsgResult::Yes);
    EXPECT_TRUE(RunWithTimer(Frm_Main->M_FactoryDefaults));
    EXPECT_EQ(SystemCommandsReceived(), std::vector<uint8_t>{1});
    EXPECT_EQ(SaveResetState, 0);
    EXPECT_EQ(MainFlags.FactoryResetCountdown, 1);  // one offline edge so far
    EXPECT_EQ(Frm_Message->L_Message->text(), ToQString(StatText(29)));
    EXPECT_EQ(model->Locked([](qzsim::DeviceModel& m) { return int(m.directCommands().size()); }), 1);
    // The second offline edge ends the countdown; it never goes below 0. A reset question
    // pending for a later save stays pending through the device's returns.
    SaveResetState = 2;
    for (int edge = 0; edge < 2; ++edge) {
        server->Unplug();
        for (int i = 0; i < 40 && LinkState.DeviceOnline; ++i) {
            Tick();
            HidWaitForActivity(20);
        }
        ASSERT_EQ(LinkState.DeviceOnline, 0);
        server->Replug();
        for (int i = 0; i < 200 && !LinkState.DeviceOnline; ++i) {
            Tick();
            HidWaitForActivity(20);
        }
        ASSERT_EQ(LinkState.DeviceOnline, 1);
        EXPECT_EQ(MainFlags.FactoryResetCountdown, 0);
        EXPECT_EQ(SaveResetState, 2);
    }
}

TEST_F(SystemCommandRun, AnsweringNoOrCancelSendsNothing)
{
    prompts->Answer(MsgResult::Cancel);
    Frm_Main->M_FactoryDefaults->trigger();
    prompts->Answer(MsgResult::No);
    Frm_Main->M_Reset->trigger();
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(SaveResetState, 0);
    EXPECT_EQ(MainFlags.FactoryResetCountdown, 0);
    EXPECT_EQ(prompts->shown.size(), 2u);
}

TEST_F(SystemCommandRun, ARefusedResetIsShownAndTheWaitGoesOnUntilClosed)
{
    qzsim::Fault f;
    f.kind = qzsim::FaultKind::ErrorAnswer;
    f.command = 0x02;
    f.objectId = 9;
    f.code = 33;
    model->AddFault(f);
    prompts->Answer(MsgResult::Yes);
    // Many more ticks than the loop waits for a missing answer: the device stays and answers.
    EXPECT_FALSE(RunWithTimer(Frm_Main->M_Reset, 60));
    // The device's error was shown; the wait had to be closed by hand.
    ASSERT_EQ(prompts->shown.size(), 2u);
    EXPECT_EQ(prompts->shown[1].kind, MsgKind::Error);
    EXPECT_TRUE(SystemCommandsReceived().empty());
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(SaveResetState, 1);  // until the device's next return
    EXPECT_EQ(LinkState.DeviceOnline, 1);
}

// The PROFINET update from the menu against the qz_devsim program.
class ProfinetEndToEnd : public MainFixture {
protected:
    bool WithDevice() override { return false; }
};

TEST_F(ProfinetEndToEnd, TheMenuSendsTheImageAndTheSystemInfoShowsTheNewVersion)
{
    DevsimProcess devsim(std::string(QZ_STAGED_APP_DIR) + "/qz_devsim", {"--profile", "profinet"});
    ASSERT_FALSE(devsim.socket().empty()) << devsim.startError();
    ::setenv("QZ_DEVSIM", devsim.socket().c_str(), 1);
    GoOnline();
    StatusRound();
    ASSERT_TRUE(Frm_Main->M_TPS_Update->isEnabled());
    ASSERT_EQ(TpsModuleInfo[43], 2);
    ASSERT_EQ(TpsModuleInfo[44], 1);

    const uint8_t version[6] = {'V', 2, 2, 0, 5, 0};
    const auto bytes = qzsim::fwmap::MakeProfinetImage(version, 3000);
    const std::string path = appDir + "/tps_fsw/QZ9_TPS_2_2_0.IMG";
    std::filesystem::create_directories(appDir + "/tps_fsw");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    prompts->AnswerFile(path);
    Frm_Main->M_TPS_Update->trigger();
    ASSERT_EQ(prompts->fileDialogs.size(), 1u);
    ASSERT_EQ(prompts->shown.size(), 1u) << prompts->LastText();
    EXPECT_EQ(prompts->shown[0].text, u"Update of PROFINET-FW with file\n\"" + Utf8ToUtf16(path) + u"\"\nsuccessfull!");
    EXPECT_EQ(TpsModuleInfo[43], 2);
    EXPECT_EQ(TpsModuleInfo[44], 2);
    EXPECT_EQ(TpsModuleInfo[46], 5);
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
    EXPECT_EQ(LongOperationActive, 0);
    // The main loop goes on with the device.
    StatusRound();
    EXPECT_EQ(LinkState.DeviceOnline, 1);
}

}  // namespace
