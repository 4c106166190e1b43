// The small model's settings dialog in R/L mode, as the device's own configuration holds it:
// Start and Close ask nothing, with the device it was read from and after another small model
// took that device's place on the link while the dialog stayed open. The device was put into
// R/L mode by the user through the program: R/L mode ticked and saved, or ticked, the cluster
// taught (its base then differs from its R function) and saved. The whole program runs as it
// starts, against the simulated device, and a user clicks through it.
#include <QCheckBox>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramSession.h"
#include "TextEdit.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "editors/UDlg_Program.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "main/UDlg_SrcAuswahl.h"
#include "texts/Texts.h"

namespace {

struct SwapCase {
    const char* name;
    bool teach;  // the cluster was taught before the R/L mode was saved
    bool swap;   // another small model takes the device's place before Start
};

std::string CaseName(const ::testing::TestParamInfo<SwapCase>& info) { return info.param.name; }
void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

class StartAfterDeviceSwap : public ProgramSession, public ::testing::WithParamInterface<SwapCase> {
protected:
    qzsim::DeviceProfile Profile() override { return qzsim::MakeProfile("small"); }

    // The simulated device goes away and a factory-new small model comes up on the same socket.
    void SwapTheDevice()
    {
        user.Then(
            "the device unplugged", [] { return true; },
            [this] {
                socketPath = server->path();
                server->Stop();
                server.reset();
                config.reset();
                model.reset();
            });
        user.Then(
            "the program offline", [] { return !LinkState.DeviceOnline && !LinkState.DeviceAvailable; },
            [this] {
                // The socket's private folder went with the old device.
                std::filesystem::create_directory(std::filesystem::path(socketPath).parent_path());
                model = std::make_unique<qzsim::DeviceModel>(qzsim::MakeProfile("small"));
                server = std::make_unique<qzsim::DevsimServer>(*model, socketPath);
                std::string error;
                if (!server->Start(&error)) ADD_FAILURE() << error;
            });
        user.Then(
            "the program online with the other device",
            [this] { return LinkState.DeviceOnline && LinkState.DeviceAvailable && StatusRequests() >= 2; }, [] {});
    }

    size_t StatusRequests()
    {
        size_t n = 0;
        for (uint8_t c : ReceivedCommands()) n += c == 0x21;
        return n;
    }
    size_t DirectCommands()
    {
        size_t n = 0;
        for (uint8_t c : ReceivedCommands()) n += c == 0x02;
        return n;
    }

    // The message boxes shown since `from`.
    std::vector<std::string> ShownSince(size_t from)
    {
        std::vector<std::string> texts;
        for (size_t i = from; i < prompts->shown.size(); ++i)
            texts.push_back(QString::fromStdU16String(prompts->shown[i].text).toStdString());
        return texts;
    }

    std::string socketPath;
};

TEST_P(StartAfterDeviceSwap, CloseAsksNothing)
{
    // The user once put the device into R/L mode and saved that into it.
    std::vector<std::string> shownOnSave;
    OpenFromTheDevice();
    SettingsDialogInFront("single mode", [] {
        EXPECT_FALSE(Dlg_Program->CHB_TS_RL_Mode->isChecked());
        UserSession::Click(Dlg_Program->CHB_TS_RL_Mode);
        if (GetParam().teach) UserSession::Click(Dlg_Program->BN_Teach);
    });
    if (GetParam().teach) {
        // The simulated device measures R at 45 degrees and L at 135.
        user.Then(
            "the taught angles on the panel",
            [] {
                return TeachResultTarget == -1 && std::abs(Dlg_Program->EB_TS_ObjectAngle->GetValue() - 45.0) < 0.001 &&
                       std::abs(Dlg_Program->EB_TS_ObjectAngleX->GetValue() - 135.0) < 0.001;
            },
            [] {});
    }
    SettingsDialogInFront("R/L mode to save", [this, &shownOnSave] {
        const size_t from = prompts->shown.size();
        UserSession::Click(Dlg_Program->BN_Save);
        shownOnSave = ShownSince(from);
    });
    SettingsDialogInFront("saved", [] { UserSession::Click(Dlg_Program->BN_Close); });

    // Later the configuration is read again: the dialog shows R/L mode.
    OpenFromTheDevice();
    bool rlMode = false;
    SettingsDialogInFront("R/L mode", [&rlMode] { rlMode = Dlg_Program->CHB_TS_RL_Mode->isChecked(); });
    if (GetParam().swap) SwapTheDevice();

    size_t commandsBefore = 0;
    SettingsDialogInFront("Start enabled", [this, &commandsBefore] {
        commandsBefore = DirectCommands();
        EXPECT_TRUE(Dlg_Program->BN_Start->isEnabled());
        UserSession::Click(Dlg_Program->BN_Start);
    });
    // The cluster's three start messages have reached the device.
    user.Then(
        "the start sent",
        [this, &commandsBefore] {
            return DirectCommands() >= commandsBefore + 3 && MessageQueue.Count == 0 && !LinkState.AckPending;
        },
        [] {});
    std::vector<std::string> askedOnClose;
    SettingsDialogInFront("after Start", [this, &askedOnClose] {
        const size_t from = prompts->shown.size();
        // Should the question come, it is answered No, so that the dialog ends.
        prompts->Answer(MsgResult::No);
        UserSession::Click(Dlg_Program->BN_Close);
        askedOnClose = ShownSince(from);
    });
    Quit();

    ASSERT_TRUE(RunProgram(false)) << user.Report();
    EXPECT_TRUE(rlMode);
    EXPECT_EQ(shownOnSave, std::vector<std::string>{QString::fromStdU16String(DiskText(171, false)).toStdString()});
    EXPECT_EQ(askedOnClose, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Devices, StartAfterDeviceSwap,
                         ::testing::Values(SwapCase{"saved_same_device", false, false},
                                           SwapCase{"saved_swapped_device", false, true},
                                           SwapCase{"taught_same_device", true, false},
                                           SwapCase{"taught_swapped_device", true, true}),
                         CaseName);

}  // namespace
