// The simulator's socket with real HID-layer clients.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "BootLoaderServer.h"
#include "DevsimBootLoader.h"
#include "DevsimServer.h"
#include "HidPlatform.h"

using namespace qzsim;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> StatusRequest()
{
    // Byte 0 is the report id, so everything sits one place later than in the device's own 64-byte
    // report: length at 1, start mark at 3, command at 4.
    std::vector<uint8_t> r(65, 0);
    r[1] = 63;
    r[3] = 0xBB;
    r[4] = 0x21;
    return r;
}

template <class F>
bool Eventually(F f)
{
    // 400 tries with 5 ms between them give at least two seconds; after that the caller's ASSERT
    // fails instead of the test hanging.
    for (int i = 0; i < 400; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

}  // namespace

TEST(DevsimServer, TwoClientsEachReceiveEveryInputReport)
{
    DeviceModel model;
    DevsimServer server(model, DevsimServer::DefaultSocketPath());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ::setenv("QZ_DEVSIM", server.path().c_str(), 1);
    // The enumeration finds the simulator through QZ_DEVSIM, which is removed at the end so that
    // later tests in this process do not see it.
    auto list = qzplatform::EnumerateHidInterfaces();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].productString, u"QZ Talvo 9");
    EXPECT_EQ(list[0].usagePage, 0xFF00);
    EXPECT_EQ(list[0].inputReportLength, 65);

    int err = 0;
    auto a = qzplatform::OpenHidDevice(list[0].path, qzplatform::HidAccess::ReadWrite, &err);
    auto b = qzplatform::OpenHidDevice(list[0].path, qzplatform::HidAccess::Read, &err);
    ASSERT_TRUE(a && b);
    // Both clients have to be counted before the request goes out, or the answer could be sent
    // before the second one is connected.
    ASSERT_TRUE(Eventually([&] { return server.ClientCount() == 2; }));

    auto req = StatusRequest();
    ASSERT_EQ(a->Write(req.data(), req.size(), &err), 65);
    for (auto* dev : {a.get(), b.get()}) {
        uint8_t buf[65];
        size_t got = 0;
        ASSERT_EQ(dev->Read(buf, sizeof buf, 2000, &got, &err), qzplatform::HidReadResult::Report);
        EXPECT_EQ(got, 65u);
        EXPECT_EQ(buf[1], 54);  // message length
        EXPECT_EQ(buf[4], 0x21);
    }

    // After an unplug, a read on an open device ends as Lost and not as Timeout, and the
    // enumeration stays empty until the replug.
    server.Unplug();
    uint8_t buf[65];
    size_t got = 0;
    EXPECT_EQ(a->Read(buf, sizeof buf, 2000, &got, &err), qzplatform::HidReadResult::Lost);
    EXPECT_TRUE(qzplatform::EnumerateHidInterfaces().empty());
    server.Replug();
    ASSERT_TRUE(Eventually([] { return qzplatform::EnumerateHidInterfaces().size() == 1; }));
    server.Stop();
    ::unsetenv("QZ_DEVSIM");
}

TEST(DevsimServer, LateAnswersComeAfterTheirDelayAndUnplugFaultsReplug)
{
    DeviceModel model;
    Fault late;
    late.kind = FaultKind::Late;
    late.delay = 150ms;
    model.AddFault(late);
    Fault unplug;
    unplug.kind = FaultKind::Unplug;
    unplug.delay = 100ms;
    // The first status request below meets the late fault and the second this one, whose delay is
    // the time until the device comes back.
    model.AddFault(unplug);
    DevsimServer server(model, DevsimServer::DefaultSocketPath());
    ASSERT_TRUE(server.Start(nullptr));
    int err = 0;
    auto dev = qzplatform::OpenHidDevice("devsim:" + server.path(), qzplatform::HidAccess::ReadWrite, &err);
    ASSERT_TRUE(dev);
    auto req = StatusRequest();
    dev->Write(req.data(), req.size(), &err);
    uint8_t buf[65];
    size_t got = 0;
    // 50 ms is well under the fault's 150 ms, so nothing may have come yet; the next read waits
    // long enough to take the late answer.
    EXPECT_EQ(dev->Read(buf, sizeof buf, 50, &got, &err), qzplatform::HidReadResult::Timeout);
    EXPECT_EQ(dev->Read(buf, sizeof buf, 2000, &got, &err), qzplatform::HidReadResult::Report);

    dev->Write(req.data(), req.size(), &err);  // the unplug fault
    EXPECT_EQ(dev->Read(buf, sizeof buf, 2000, &got, &err), qzplatform::HidReadResult::Lost);
    // Asked straight after the loss, since the device is back 100 ms after the unplug.
    EXPECT_FALSE(server.Plugged());
    ASSERT_TRUE(Eventually([&] { return server.Plugged(); }));
    auto again = qzplatform::OpenHidDevice("devsim:" + server.path(), qzplatform::HidAccess::ReadWrite, &err);
    EXPECT_TRUE(again);
}

namespace {

// One frame of the download protocol to the boot loader behind the socket, and the frame that
// answers it (empty when none comes).
std::vector<uint8_t> AskBootLoader(qzplatform::HidDevice& dev, const std::vector<uint8_t>& frame)
{
    // Byte 1 holds the frame's length and the frame starts at byte 2, so a frame may have at most
    // 63 bytes.
    std::vector<uint8_t> report(65, 0);
    report[1] = uint8_t(frame.size());
    std::copy(frame.begin(), frame.end(), report.begin() + 2);
    int err = 0;
    if (dev.Write(report.data(), report.size(), &err) != int(report.size())) return {};
    uint8_t in[65];
    size_t got = 0;
    // The test of got comes first so that in[1] is known to be filled. The length it names must
    // fit what arrived: an 8-byte frame needs got to be at least 10.
    if (dev.Read(in, sizeof in, 5000, &got, &err) != qzplatform::HidReadResult::Report || got < 2 || in[1] + 2u > got)
        return {};
    return std::vector<uint8_t>(in + 2, in + 2 + in[1]);
}

}  // namespace

// A program that goes away in the middle of a transfer (here after it named megabyte slot 1)
// leaves nothing of it to the next program: once no program holds the device, the transfer has
// ended. The next upload names no slot, as the loader does for slot 0, and reads the first
// megabyte.
TEST(DevsimServer, BootLoaderTransferEndsWhenNoProgramHoldsTheDevice)
{
    DeviceModel model;
    auto boot = std::make_shared<BootLoaderServer>();
    const std::vector<uint8_t> held = {0x11, 0x22, 0x33, 0x44};
    boot->flash.Write(0x1000, held.data(), held.size());
    InstallBootLoader(model, boot);
    DevsimServer server(model, DevsimServer::DefaultSocketPath());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string path = "devsim:" + server.path();
    int err = 0;
    {
        // The end of this block closes the device. Without it the first program would still hold
        // the device when the next one opens it, and the transfer would not have ended.
        auto gone = qzplatform::OpenHidDevice(path, qzplatform::HidAccess::ReadWrite, &err);
        ASSERT_TRUE(gone);
        EXPECT_EQ(AskBootLoader(*gone, {0x2B, 0xFB, 0x30, 0, 1, 0, 0, 0}),
                  (std::vector<uint8_t>{0x60, 0xFB, 0x30, 0, 0, 0, 0, 0}));
    }
    auto next = qzplatform::OpenHidDevice(path, qzplatform::HidAccess::ReadWrite, &err);
    ASSERT_TRUE(next);
    AskBootLoader(*next, {0x23, 0xF8, 0x30, 0, 0x41, 0, 0, 0});  // stays in the boot loader
    AskBootLoader(*next, {0x23, 0xF5, 0x30, 0, 4, 0, 0, 0});
    // Segment 0x0100 with offset 0 is 0x0100 * 16 = 0x1000, where the held bytes were written.
    AskBootLoader(*next, {0x23, 0xF6, 0x30, 0, 0, 0, 0x00, 0x01});  // 0100:0000
    // Had slot 1 stayed in force, this read would go to the second megabyte and miss the four
    // bytes at 0x1000.
    EXPECT_EQ(AskBootLoader(*next, {0x40, 0xF9, 0x30, 0, 0, 0, 0, 0}),
              (std::vector<uint8_t>{0x43, 0xF9, 0x30, 0, 0x11, 0x22, 0x33, 0x44}));
    server.Stop();
}
