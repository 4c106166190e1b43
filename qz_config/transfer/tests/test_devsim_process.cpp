// Download and upload through the qz_devsim program's socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "StagedTexts.h"
#include "link/C_thrrcv.h"
#include "link/HidTransport.h"
#include "testsupport/DevsimProcess.h"
#include "testsupport/ScriptedPrompts.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

namespace {

std::string DevsimProgram() { return std::string(QZ_STAGED_APP_DIR) + "/qz_devsim"; }

}  // namespace

// Sends a configuration to a simulator in a separate process and reads it back, so both directions
// of packing have to agree for the records to match byte for byte.
TEST(TransferDevsimProcess, SmallModelDownloadThenUpload)
{
    UseStagedTexts();
    ScriptedPrompts prompts;
    DevsimProcess devsim(DevsimProgram(), {"--profile", "small"});
    ASSERT_FALSE(devsim.socket().empty()) << devsim.startError();
    ::setenv("QZ_DEVSIM", devsim.socket().c_str(), 1);
    int error = 0;
    ASSERT_TRUE(UsbOpen(1, &error)) << error;
    C_ThrRcv receiver(true);
    // The global pointer refers to a local object, so it is set before the thread runs and cleared
    // at the end of the test, after the link is closed.
    ReceiveThread = &receiver;
    receiver.Resume();

    SetImageDefaults();
    CurrentImage.Header.Variant = 1;
    FamilyFlag10 = 1;
    for (int n = 0; n < 3; ++n) {
        // UploadConfiguration rewrites functions 1 and 2 from function 0 on this family: same
        // tolerance and intensity, same teach angle for 1 and the negated one for 2. The values
        // here already obey that, otherwise the comparison would fail.
        FunctionRecord& f = CurrentImage.Functions[n];
        InitFunctionRecord(CurrentImage.Header, f);
        f.Used = 1;
        std::strcpy(f.ToolName, n == 0 ? "Basic" : n == 1 ? "Right" : "Left");
        // The small model's right and left functions follow the basic one.
        f.TeachAngle = n == 2 ? -4500 : 4500;
        f.Intensity = 3;
        f.ObjectAngle = 1000 * n;
        for (int32_t& l : f.Links) l = 0;
    }
    const ConfigImage sent = CurrentImage;
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    ASSERT_EQ(SaveConfiguration(1, 0, &GlobalErrorInfo), 1) << prompts.LastText();

    // Empties the image, so that whatever matches afterwards must have come from the device.
    CurrentImage = ConfigImage{};
    ASSERT_EQ(UploadConfiguration(&GlobalErrorInfo), 1) << prompts.LastText();
    EXPECT_EQ(FunctionCount, 4);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(std::memcmp(&CurrentImage.Functions[n], &sent.Functions[n], sizeof(FunctionRecord)), 0) << n;
    // Slot 3 was not in use when sent, and the upload marks a function used only when the device
    // reports it.
    EXPECT_EQ(CurrentImage.Functions[3].Used, 0);

    UsbClose(0, nullptr);
    ReceiveThread = nullptr;
    HidConnected = 0;
    ::unsetenv("QZ_DEVSIM");
    CurrentImage = SavedImage = ConfigImage{};
}
