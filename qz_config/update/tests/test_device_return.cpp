// The wait for the device after a run that restarts it: the device is noticed as soon as it is
// back, not when the link's own reconnect pause happens to end.
#include "LinkFixture.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "update/LoaderRuns.h"

namespace {

class DeviceReturn : public LinkFixture {
protected:
    void TearDown() override
    {
        HidReconnectPauseMs = 20;
        LinkFixture::TearDown();
    }
};

TEST_F(DeviceReturn, NoticedWithinTheLinksReconnectPause)
{
    // A pause far beyond the wait's own 15 s: only a reconnection the wait asks for can serve it.
    HidReconnectPauseMs = 600000;
    step = 200;  // the link's clock: the wait gives up after about 75 of its attempts
    for (bool bootState : {false, true}) {
        SCOPED_TRACE(bootState ? "boot loader" : "application");
        server->Unplug();
        ASSERT_TRUE(Eventually([] { return HidConnected.load() == 0; }));
        server->Replug();
        EXPECT_TRUE(WaitForDeviceReturn(bootState));
        EXPECT_EQ(HidConnected.load(), 1);
    }
}

// A device that is back before the wait's first attempt is found by that attempt: the attempt
// waits for the reconnection it asked for instead of failing before it and sleeping another step.
TEST_F(DeviceReturn, ADeviceAlreadyBackIsFoundByTheFirstAttempt)
{
    HidReconnectPauseMs = 600000;
    int attempts = 0;
    MainWindowHooks.ProcessMessages = [&attempts] { ++attempts; };
    for (bool bootState : {false, true}) {
        SCOPED_TRACE(bootState ? "boot loader" : "application");
        server->Unplug();
        ASSERT_TRUE(Eventually([] { return HidConnected.load() == 0; }));
        server->Replug();
        attempts = 0;
        EXPECT_TRUE(WaitForDeviceReturn(bootState));
        // One attempt, then once more after the note is closed.
        EXPECT_EQ(attempts, 2);
    }
    MainWindowHooks.ProcessMessages = nullptr;
}

}  // namespace
