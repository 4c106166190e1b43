/*
 * Sets up and takes down the simulated devices, the real loader and the recorded dialogs for the
 * clone tests. SetUp points global hooks at members of the fixture, so TearDown has to undo them
 * before the fixture goes. The current device lives in model, server and device;
 * SwitchToSecondDevice parks these in first_ and builds new ones, so that a test can compare both
 * read-backs.
 */
#include "CloneFixture.h"

#include <cstdlib>

#include "link/DeviceIdentity.h"
#include "link/HidTransport.h"
#include "texts/Conversions.h"
#include "transfer/Transfer.h"

namespace fs = std::filesystem;

qzsim::DeviceProfile CloneFixture::Profile()
{
    qzsim::DeviceProfile p = qzsim::MakeProfile("demo");
    // The tests give their second device seed 9, so its memory differs from this one's until it is
    // programmed.
    p.memorySeed = 3;
    return p;
}

void CloneFixture::StartDevice()
{
    // Install needs the model, so the base class goes first.
    LinkFixture::StartDevice();
    qzsim::FirmwareDeviceOptions options;
    options.serial = 0x11223344;
    device = qzsim::FirmwareDevice::Install(*model, options);
}

void CloneFixture::SetUp()
{
    // The simulated devices and the loader take real time: the link's time-outs read the real
    // clock here.
    LinkFixture::SetUp();
    SetTickSource(nullptr);
    const std::string staged = CopyDemoProgram(folder.Path(), {"QZ9_FirmLoad", "QZ9_FSW", "QZ9_Clones"});
    ASSERT_FALSE(staged.empty());
    SetAppFolder(folder.Path());
    TextFolder = staged + "/TEXTE_UNI/ENGLISH/";
    previous_ = qzplatform::SetProcessLauncher(&launcher);
    CloneServices.AskComment = [this](const std::u16string& question, std::u16string& comment) {
        questions.push_back(question);
        presets.push_back(comment);
        comment = commentTyped;
        return commentYes;
    };
    CloneServices.ProgramVersionAndDate = [] { return std::u16string(u"1.32.01 16.08.2017"); };
    CloneHeaderMemo.Clear = [this] { memo.clear(); };
    CloneHeaderMemo.Append = [this](const std::u16string& line) { memo.push_back(Utf16ToUtf8(line)); };
    SetDeviceWaitWindow([this](const std::u16string& text) { waitWindows.push_back(text); });
}

void CloneFixture::TearDown()
{
    SetDeviceWaitWindow(nullptr);
    CloneServices = {};
    CloneHeaderMemo = {};
    SaveResetState = 0;
    qzplatform::SetProcessLauncher(previous_);
    MainFlags = TMainFlags{};
    LinkFixture::TearDown();
    // The switch left the first server running; it is stopped before first_ gives up the model.
    if (first_.server) first_.server->Stop();
    first_ = {};
    SetAppFolder("/nonexistent/");
    BuildTextFolder();
}

void CloneFixture::SwitchToSecondDevice(qzsim::DeviceProfile profile, const qzsim::FirmwareDeviceOptions& options)
{
    UsbClose(0, nullptr);
    ReceiveThread = nullptr;
    thread.reset();
    // Moving the pointers leaves the objects in place, so the first server keeps its model.
    // Another switch would overwrite first_, so a test can switch once.
    first_.model = std::move(model);
    first_.server = std::move(server);
    first_.device = std::move(device);
    ResetLinkState();
    model = std::make_unique<qzsim::DeviceModel>(std::move(profile));
    server = std::make_unique<qzsim::DevsimServer>(*model, qzsim::DevsimServer::DefaultSocketPath());
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    ::setenv("QZ_DEVSIM", server->path().c_str(), 1);
    device = qzsim::FirmwareDevice::Install(*model, options);
    ASSERT_TRUE(OpenLink());
}

qzsim::DeviceReadBack CloneFixture::ReadBack()
{
    return model->Locked([this](qzsim::DeviceModel& m) { return device->ReadBack(m); });
}

qzsim::DeviceReadBack CloneFixture::ReadBackFirst()
{
    // SwitchToSecondDevice fills first_; before it this would dereference null.
    return first_.model->Locked([this](qzsim::DeviceModel& m) { return first_.device->ReadBack(m); });
}

void CloneFixture::LoadDemoFirmware()
{
    ASSERT_TRUE(RunLoader(FirmwareHexRunCommand(Path("QZ9_FSW/F619_117.06.123.HEX")), false));
    ASSERT_TRUE(WaitForDeviceReturn());
    // Drops the loading run, so that a test's list starts with its own runs.
    launcher.runs.clear();
}

std::vector<std::string> CloneFixture::Texts() const
{
    std::vector<std::string> t;
    for (const auto& s : prompts.shown) t.push_back(Utf16ToUtf8(s.text));
    return t;
}

bool CloneFixture::CreateClone(const std::string& relative, const std::u16string& comment)
{
    commentTyped = comment;
    prompts.Answer(MsgResult::Ok);  // start?
    prompts.AnswerFile(Path(relative));
    const size_t shownBefore = prompts.shown.size();
    M_CreateCloneClick();
    // The device leaves its boot loader after the flash configuration: wait for it.
    WaitForDeviceReturn();
    // The count check keeps a success box from an earlier clone from passing for this one, and
    // back() from being called on an empty list.
    return prompts.shown.size() > shownBefore && prompts.shown.back().text == DiskText(309, false);
}
