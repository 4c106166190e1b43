#include "DriverStandin.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "DriverChannel.h"
#include "DriverDevice.h"

using namespace qzsim;
using qzplatform::DriverChannel;
using qzplatform::ServiceReply;

namespace {
std::string SocketPath() { return "/tmp/qz_driver_test_" + std::to_string(getpid()) + ".sock"; }
}  // namespace

TEST(DriverChannel, StartsStopsAndQueriesNamedServices)
{
    DriverStandin standin(SocketPath());
    standin.AddService("CANPLXNT");
    // The flags register the service as not running and as one whose start fails.
    standin.AddService("BROKEN", false, true);
    ASSERT_EQ(standin.Start(), 0);

    DriverChannel channel;
    EXPECT_EQ(channel.Start("CANPLXNT"), ServiceReply::NoConnection);
    ASSERT_EQ(channel.Connect(standin.SocketPath()), 0);
    EXPECT_EQ(channel.Query("CANPLXNT"), ServiceReply::Stopped);
    EXPECT_EQ(channel.Start("CANPLXNT"), ServiceReply::Ok);
    EXPECT_TRUE(standin.IsRunning("CANPLXNT"));
    EXPECT_EQ(channel.Start("CANPLXNT"), ServiceReply::Running);
    EXPECT_EQ(channel.Query("CANPLXNT"), ServiceReply::Running);
    EXPECT_EQ(channel.Stop("CANPLXNT"), ServiceReply::Ok);
    EXPECT_FALSE(standin.IsRunning("CANPLXNT"));
    // The two repeats differ: starting a running service replies Running, stopping a stopped one
    // replies Failed.
    EXPECT_EQ(channel.Stop("CANPLXNT"), ServiceReply::Failed);
    EXPECT_EQ(channel.Start("BROKEN"), ServiceReply::Failed);
    EXPECT_EQ(channel.Start("NOSUCH"), ServiceReply::NoService);
    // A name that could smuggle a second request never leaves the client.
    EXPECT_EQ(channel.Start("CANPLXNT\nSTOP CANPLXNT"), ServiceReply::NoService);
    // The start that replied Ok and the repeat that replied Running both count.
    EXPECT_EQ(standin.Starts("CANPLXNT"), 2);

    standin.Stop();
    // The channel notices the lost peer only when it makes a request, and then drops its
    // connection.
    EXPECT_EQ(channel.Query("CANPLXNT"), ServiceReply::NoConnection);
    EXPECT_FALSE(channel.IsConnected());
    EXPECT_NE(channel.Connect(standin.SocketPath()), 0);
}

TEST(DriverChannel, ServiceNamesAreCheckedAndTheSocketHasADefault)
{
    using qzplatform::IsValidServiceName;
    EXPECT_TRUE(IsValidServiceName("CANPLXNT"));
    EXPECT_TRUE(IsValidServiceName("can_drv2"));
    EXPECT_FALSE(IsValidServiceName(""));
    EXPECT_FALSE(IsValidServiceName("a b"));
    EXPECT_FALSE(IsValidServiceName("../x"));
    // Every character is valid, so the length alone makes it fail.
    EXPECT_FALSE(IsValidServiceName(std::string(256, 'A')));
    // Cleared first, so that a value from the caller's environment cannot hide the default.
    unsetenv("QZ_DRIVER_SOCKET");
    EXPECT_EQ(qzplatform::DefaultDriverSocketPath(), "/run/qz_talvo9/driver.sock");
    setenv("QZ_DRIVER_SOCKET", "/tmp/x.sock", 1);
    EXPECT_EQ(qzplatform::DefaultDriverSocketPath(), "/tmp/x.sock");
    unsetenv("QZ_DRIVER_SOCKET");
}

TEST(DriverChannel, TheDongleDeviceOpensWhileItsServiceRunsAndRefusesUnknownRequests)
{
    DriverStandin standin(SocketPath());
    standin.AddService("CANPLXNT");
    ASSERT_EQ(standin.Start(), 0);
    qzplatform::DriverDevice device;
    EXPECT_EQ(device.Open("CANPLXNT", standin.SocketPath()), ENOENT) << "service stopped";
    EXPECT_EQ(device.Open("OTHER", standin.SocketPath()), ENOENT);
    // Adding the same name again, now as running, is enough for Open; no channel has to start it.
    standin.AddService("CANPLXNT", true);
    ASSERT_EQ(device.Open("CANPLXNT", standin.SocketPath()), 0);

    struct Case {
        const char* what;
        uint32_t code;
        uint32_t inLen, outLen;
    };
    // A code is the device type in the upper half, the function number shifted left by two, and
    // the method in the two lowest bits: function 8 gives 0xC0020020. Each row spoils one thing,
    // and the last has a good code with 10 input bytes in place of 22.
    const Case refused[] = {
        {"function 5", 0xC0020000u | (5 << 2), 16, 8},
        {"function 10", 0xC0020000u | (10 << 2), 22, 22},
        {"another device type", 0xC0030000u | (8 << 2), 22, 22},
        {"another method", 0xC0020000u | (8 << 2) | 2, 22, 22},
        {"function 13 buffered", 0xC0020000u | (13 << 2), 22, 64},
        {"a short record", 0xC0020000u | (8 << 2), 10, 22},
    };
    uint8_t in[32] = {}, out[64] = {};
    for (const Case& c : refused) {
        EXPECT_EQ(device.Control(c.code, in, c.inLen, out, c.outLen), uint32_t{EINVAL}) << c.what;
    }
    EXPECT_TRUE(device.IsOpen()) << "a refused request keeps the connection";
    EXPECT_EQ(standin.Dongle().Calls().size(), std::size(refused)) << "each one logged";
    // Before the dongle is opened with function 1, requests naming a device number fail.
    in[6] = qzsim::CanplxntDevice::kDeviceNumber;
    EXPECT_EQ(device.Control(0xC0020000u | (8 << 2), in, 22, out, 22), qzplatform::kDriverCodeBit | 0x03);
}
