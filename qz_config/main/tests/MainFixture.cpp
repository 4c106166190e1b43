#include "MainFixture.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include <cstdlib>
#include <filesystem>

#include "LinkFixture.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "link/C_thrrcv.h"
#include "link/DeviceMessage.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "main/ServiceCodes.h"
#include "main/UDlg_SrcAuswahl.h"
#include "main/UFrm_Message.h"
#include "testsupport/ImageStateReset.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/ShowError.h"
#include "transfer/LinkAccess.h"

namespace fs = std::filesystem;

namespace {}  // namespace

void ResetProgramState()
{
    ResetImageAndTransferState();
    TeachResultTarget = -1;
    LanguageIndex = 0;
    CommandLineFile.clear();
    OneClickCloneMode = 0;
    MainCommands = TMainCommands{};
    MessageHintHeading.clear();
    ResetServiceCodeState();
}

namespace {
std::string MakeTempFolder(const char* stem)
{
    std::string tmpl = (fs::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
    const char* dir = ::mkdtemp(tmpl.data());
    return dir ? std::string(dir) : std::string();
}
}  // namespace

void MainFixture::SetUp()
{
    TestApp();
    ResetLinkState();
    ResetMainState();
    ResetProgramState();
    prompts = std::make_unique<ScriptedPrompts>();
    const char* staged = std::getenv("QZ_APP_DIR");
    const fs::path source = staged ? staged : QZ_STAGED_APP_DIR;
    appDir = MakeTempFolder("qz_main_app");
    lockDir = MakeTempFolder("qz_main_lock");
    ASSERT_FALSE(appDir.empty());
    for (const char* folder : {"TEXTE_UNI", "Documents"})
        fs::copy(source / folder, fs::path(appDir) / folder, fs::copy_options::recursive);
    fs::create_directories(fs::path(appDir) / "CD_DATA");
    fs::copy_file(source / "SCANNER.LST", fs::path(appDir) / "SCANNER.LST");
    ::setenv("QZ_INSTANCE_LOCK_DIR", lockDir.c_str(), 1);
    SetTickSource([this] { return now.load(); });
    HidReconnectPauseMs = 20;
    if (WithDevice()) {
        model = std::make_unique<qzsim::DeviceModel>(Profile());
        config = std::make_unique<qzsim::ConfigService>(*model);
        server = std::make_unique<qzsim::DevsimServer>(*model, qzsim::DevsimServer::DefaultSocketPath());
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
        ::setenv("QZ_DEVSIM", server->path().c_str(), 1);
    } else {
        ::setenv("QZ_DEVSIM", (lockDir + "/no-device.sock").c_str(), 1);
    }
    SetProgramFolder(appDir);
    CreateForms();
    Frm_Main->Timer1.stop();
}

void MainFixture::TearDown()
{
    DestroyForms();
    ReleaseInstanceLock();
    HidConnected = 0;
    if (server) server->Stop();
    server.reset();
    config.reset();
    model.reset();
    prompts.reset();
    ::unsetenv("QZ_DEVSIM");
    ::unsetenv("QZ_INSTANCE_LOCK_DIR");
    SetTickSource(nullptr);
    HidReconnectPauseMs = 1000;
    std::error_code ec;
    fs::remove_all(appDir, ec);
    fs::remove_all(lockDir, ec);
    ResetLinkState();
    ResetMainState();
    ResetProgramState();
}

void MainFixture::Tick() { Frm_Main->Timer1Timer(); }

bool MainFixture::WaitReport(int ms)
{
    // Real time, not a count of waits: a wait can end early when other reports come and go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        int error = 0;
        if (UsbPoll(&error)) return true;
        HidWaitForActivity(20);
    } while (std::chrono::steady_clock::now() < deadline);
    int error = 0;
    return UsbPoll(&error) != 0;
}

void MainFixture::StatusRound()
{
    Tick();  // sends the status request; a quick device is answered within this tick already
    if (!LinkState.StatusAnswerPending) return;
    WaitReport();
    Tick();  // fetches and decodes the answer
}

void MainFixture::EndFormsForANewStart()
{
    DestroyForms();
    ReleaseInstanceLock();
    HidConnected = 0;
    ResetLinkState();
    ResetMainState();
    ResetProgramState();
}

bool MainFixture::RunWithTimer(QAction* entry, int ticks)
{
    // The main loop takes the device as gone after a number of its ticks without an answer, ticks
    // 120 ms apart in the program. Ticked here faster than that, while the device is online a tick
    // is made only once the answer it would look for is in, or the device is gone (or after a
    // bound, for a silent device): a device that answers is never taken as gone because the
    // machine is busy. Offline, nothing counts down and the ticks only look for its return.
    bool byHand = false;
    int ticked = 0;
    QTimer driver;
    driver.setInterval(5);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (ticked == ticks) {
            byHand = true;
            Frm_Message->reject();
            return;
        }
        if (LinkState.DeviceOnline && (LinkState.StatusAnswerPending || LinkState.AckPending)) HidWaitForActivity(1000);
        Tick();
        ++ticked;
        // An error answer shows its message with the loop's timer stopped and starts it again:
        // only this driver ticks.
        Frm_Main->Timer1.stop();
    });
    driver.start();
    entry->trigger();
    driver.stop();
    Frm_Main->Timer1.stop();
    return !byHand;
}

void MainFixture::DrainQueue(int rounds)
{
    for (int i = 0; i < 40 && (MessageQueue.Count > 0 || LinkState.AckPending); ++i) {
        Tick();
        WaitReport(500);
    }
    for (int i = 0; i < rounds; ++i) StatusRound();
}

int MainFixture::LoadFromDeviceThroughSourceChoice()
{
    WaitReport(300);
    Tick();
    WindowMode = 2;
    QTimer::singleShot(0, [] { Dlg_SrcAuswahl->BN_QZ_Talvo->click(); });
    return SelectAndLoadConfiguration(0);
}

void MainFixture::GoOnline()
{
    Tick();                                      // opens the device and sends the first status request
    if (!LinkState.StatusAnswerPending) return;  // answered within the same tick
    WaitReport();
    Tick();  // decodes the first status answer
}

std::vector<uint8_t> MainFixture::ReceivedCommands()
{
    return model->Locked([](qzsim::DeviceModel& m) {
        std::vector<uint8_t> commands;
        for (const auto& message : m.receivedMessages()) commands.push_back(message.command());
        return commands;
    });
}

bool MainFixture::WaitReceived(size_t count, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ReceivedCommands().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        HidWaitForActivity(20);
    }
    return true;
}

void MainFixture::ClearReceived()
{
    model->Locked([](qzsim::DeviceModel& m) {
        m.receivedMessages().clear();
        return 0;
    });
}
