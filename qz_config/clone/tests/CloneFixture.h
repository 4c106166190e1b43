#pragma once
// Two simulated devices for the clone functions, served in-process, with the real loader: the
// link opened on the first one (the demo device of the demo folder's images), and a switch to a
// second one. The program folder is a temporary copy of the demo folder's loader, scripts, hooks
// and images; the comment dialog answers from the test; the reset's wait window is recorded.
#include <filesystem>
#include <string>
#include <vector>

#include "DemoProgram.h"
#include "FirmwareDevice.h"
#include "LinkFixture.h"
#include "TextFixture.h"
#include "clone/CloneCommands.h"
#include "clone/CloneFile.h"
#include "link/MainLoopState.h"
#include "testsupport/ScriptedPrompts.h"
#include "update/LoaderRuns.h"

class CloneFixture : public LinkFixture {
protected:
    qzsim::DeviceProfile Profile() override;
    void StartDevice() override;
    void SetUp() override;
    void TearDown() override;

    // Closes the link to the first device (which goes on running) and opens it on a second one.
    void SwitchToSecondDevice(qzsim::DeviceProfile profile, const qzsim::FirmwareDeviceOptions& options);
    // Everything a clone copies, of the device the link is open on, or of the first one.
    qzsim::DeviceReadBack ReadBack();
    qzsim::DeviceReadBack ReadBackFirst();
    // Loads the demo firmware file into the device, so that its flash holds that file's image.
    void LoadDemoFirmware();

    std::string Path(const std::string& relative) const { return folder.Path() + relative; }
    std::string File(const std::string& relative) const { return ReadBytes(folder.Path() + relative); }
    std::vector<std::string> Texts() const;
    // Creates a clone of the device into `relative` with `comment`: true when it was written.
    bool CreateClone(const std::string& relative, const std::u16string& comment = u"Bench A");

    std::shared_ptr<qzsim::FirmwareDevice> device;
    TempFolder folder;
    ScriptedPrompts prompts;
    RecordingLauncher launcher;
    // The comment dialog: the questions it showed with their preset comments; its answers.
    std::vector<std::u16string> questions, presets;
    bool commentYes = true;
    std::u16string commentTyped = u"Bench A";
    std::vector<std::string> memo;
    std::vector<std::u16string> waitWindows;

private:
    struct First {
        std::unique_ptr<qzsim::DeviceModel> model;
        std::unique_ptr<qzsim::DevsimServer> server;
        std::shared_ptr<qzsim::FirmwareDevice> device;
    } first_;
    qzplatform::ProcessLauncher* previous_ = nullptr;
};
