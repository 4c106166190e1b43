// The link against the qz_devsim program through its socket, beside a second client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DevsimServer.h"
#include "HidPlatform.h"
#include "LinkFixture.h"
#include "link/C_thrrcv.h"
#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "link/HidTransport.h"
#include "link/VersionCheck.h"
#include "testsupport/DevsimProcess.h"

namespace {

std::string DevsimProgram() { return std::string(QZ_APP_ROOT) + "/qz_devsim"; }

}  // namespace

TEST(LinkEndToEnd, IdentifiesTheSmallModelAndSharesTheDeviceWithASecondClient)
{
    ResetLinkState();
    // The simulated device starts with parameter 131 at -5, refuses parameter 78, and answers
    // command 0x23 for parameter 130 with code 17, section 3, parameter 5. The checks below rest
    // on these values.
    DevsimProcess devsim(DevsimProgram(), {"--profile", "small", "--param", "131=-5", "--refuse-param", "78", "--fault",
                                           "error,cmd=0x23,id=130,code=17,section=3,param=5"});
    ASSERT_FALSE(devsim.socket().empty()) << devsim.startError();
    ::setenv("QZ_DEVSIM", devsim.socket().c_str(), 1);

    int error = 0;
    ASSERT_EQ(UsbOpen(1, &error), 1) << error;
    C_ThrRcv receiver(true);
    // The receiver is made known through this global before its thread is resumed and before the
    // first request needs an answer.
    ReceiveThread = &receiver;
    receiver.Resume();

    ReadDeviceVersion(1);
    EXPECT_EQ(DeviceIdentified, 1);
    EXPECT_EQ(FamilyFlag10, 1);
    EXPECT_EQ(DeviceTypeByte, 0x11);
    EXPECT_EQ(DeviceParamVersion, 0x32333443u);
    EXPECT_EQ(VersionFlags & VF_DEVICE_OLDER, 0);

    // The fault given on the command line.
    ErrorInfo e{};
    int32_t value = 0;
    EXPECT_EQ(ReadDeviceParameter(130, 4, &value, &e), 0);
    EXPECT_EQ(e.code, 17);
    EXPECT_EQ(e.parameter, 5);
    // Cleared so that the 17 and 5 of the failed read can't pass for an error of the next one.
    e = {};
    ASSERT_EQ(ReadDeviceParameter(131, 4, &value, &e), 1);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(ScannerIdNumbers[1], "-----");  // parameter 78 refused

    // A second client on the same device sees the link's answers, and the link sees its own.
    auto list = qzplatform::EnumerateHidInterfaces();
    ASSERT_EQ(list.size(), 1u);
    auto other = qzplatform::OpenHidDevice(list[0].path, qzplatform::HidAccess::Read, &error);
    ASSERT_TRUE(other);
    std::vector<uint8_t> memory(100);
    // 100 bytes don't fit into one 65-byte report, so the answer comes in parts, three by the
    // count below. The second client has to be open before this read to get them as well.
    ASSERT_EQ(ReadDeviceMemory(2, memory.data(), 0, 100, &e), 1);
    int seen = 0;
    uint8_t report[65];
    size_t got = 0;
    // Ends at the first read that brings no report within its wait.
    while (other->Read(report, sizeof report, 200, &got, &error) == qzplatform::HidReadResult::Report) {
        ASSERT_EQ(got, 65u);
        if (report[4] == 0x25) ++seen;
    }
    EXPECT_EQ(seen, 3);

    UsbClose(0, nullptr);
    // The receiver is a local of this test, so the global pointer must not outlive it.
    ReceiveThread = nullptr;
    HidConnected = 0;
    ::unsetenv("QZ_DEVSIM");
    ResetLinkState();
}
