#include "DriverStandin.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "DriverChannel.h"

using namespace qz::sim;
using qz::platform::DriverChannel;
using qz::platform::ServiceReply;

namespace {
std::string SocketPath() { return "/tmp/qz_driver_test_" + std::to_string(getpid()) + ".sock"; }
}  // namespace

TEST(DriverChannel, StartsStopsAndQueriesNamedServices) {
  DriverStandin standin(SocketPath());
  standin.AddService("CANPLXNT");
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
  EXPECT_EQ(channel.Stop("CANPLXNT"), ServiceReply::Failed);
  EXPECT_EQ(channel.Start("BROKEN"), ServiceReply::Failed);
  EXPECT_EQ(channel.Start("NOSUCH"), ServiceReply::NoService);
  // A name that could smuggle a second request never leaves the client.
  EXPECT_EQ(channel.Start("CANPLXNT\nSTOP CANPLXNT"), ServiceReply::NoService);
  EXPECT_EQ(standin.Starts("CANPLXNT"), 2);

  standin.Stop();
  EXPECT_EQ(channel.Query("CANPLXNT"), ServiceReply::NoConnection);
  EXPECT_FALSE(channel.IsConnected());
  EXPECT_NE(channel.Connect(standin.SocketPath()), 0);
}

TEST(DriverChannel, ServiceNamesAreCheckedAndTheSocketHasADefault) {
  using qz::platform::IsValidServiceName;
  EXPECT_TRUE(IsValidServiceName("CANPLXNT"));
  EXPECT_TRUE(IsValidServiceName("can_drv2"));
  EXPECT_FALSE(IsValidServiceName(""));
  EXPECT_FALSE(IsValidServiceName("a b"));
  EXPECT_FALSE(IsValidServiceName("../x"));
  EXPECT_FALSE(IsValidServiceName(std::string(256, 'A')));
  unsetenv("QZ_DRIVER_SOCKET");
  EXPECT_EQ(qz::platform::DefaultDriverSocketPath(), "/run/qz_talvo9/driver.sock");
  setenv("QZ_DRIVER_SOCKET", "/tmp/x.sock", 1);
  EXPECT_EQ(qz::platform::DefaultDriverSocketPath(), "/tmp/x.sock");
  unsetenv("QZ_DRIVER_SOCKET");
}
