// The USB CAN stand-in on a SocketCAN interface: a round trip on a virtual CAN interface where
// the test can make one (root and the vcan module); skipped with its reason otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include "UsbCan.h"

namespace {

const char* kInterface = "qzvcan0";

// Why a vcan round trip cannot run here, or empty when it can (the interface is then up).
std::string VcanUnavailable()
{
    const int probe = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (probe < 0) return std::string("no CAN sockets on this machine: ") + std::strerror(errno);
    close(probe);
    if (if_nametoindex(kInterface) == 0) {
        const std::string add = std::string("ip link add dev ") + kInterface + " type vcan 2>/dev/null";
        if (std::system(add.c_str()) != 0) return "cannot create a vcan interface (root and the vcan module needed)";
    }
    const std::string up = std::string("ip link set ") + kInterface + " up 2>/dev/null";
    if (std::system(up.c_str()) != 0) return "cannot bring the vcan interface up";
    return {};
}

}  // namespace

TEST(UsbCanSocketCan, RoundTripOnVcan)
{
    const std::string why = VcanUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    unsetenv("QZ_DEVSIM_CAN");
    setenv("QZ_CAN_INTERFACE", kInterface, 1);
    ASSERT_EQ(UsbCanInit(0x0014, 0), 0u);
    EXPECT_EQ(UsbCanStatus(), uint32_t{USBCAN_QUEUE_EMPTY});

    // A second socket on the interface is the other node.
    const int peer = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    ASSERT_GE(peer, 0);
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = static_cast<int>(if_nametoindex(kInterface));
    ASSERT_EQ(bind(peer, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    UsbCanFrame out{0x601, 0, 3, {1, 2, 3}};
    ASSERT_EQ(UsbCanWrite(&out), 0u);
    can_frame seen{};
    ASSERT_EQ(recv(peer, &seen, sizeof seen, 0), static_cast<ssize_t>(sizeof seen));
    EXPECT_EQ(seen.can_id, 0x601u);
    EXPECT_EQ(seen.can_dlc, 3);

    struct Case {
        canid_t id;
        uint32_t expectedId;
        uint8_t type;
    };
    for (const Case c :
         {Case{0x581, 0x581, 0}, Case{0x581 | CAN_RTR_FLAG, 0x581, 1}, Case{0x1234567 | CAN_EFF_FLAG, 0x1234567, 2}}) {
        can_frame in{};
        in.can_id = c.id;
        in.can_dlc = 2;
        in.data[0] = 0xAB;
        ASSERT_EQ(send(peer, &in, sizeof in, 0), static_cast<ssize_t>(sizeof in));
        UsbCanFrame got{};
        uint32_t status = USBCAN_QUEUE_EMPTY;
        for (int i = 0; i < 1000 && (status & USBCAN_QUEUE_EMPTY); ++i) {
            status = UsbCanRead(&got);
            if (status & USBCAN_QUEUE_EMPTY) usleep(1000);
        }
        ASSERT_EQ(status, 0u);
        EXPECT_EQ(got.id, c.expectedId);
        EXPECT_EQ(got.type, c.type);
    }
    close(peer);
    EXPECT_EQ(UsbCanClose(), 0u);
    EXPECT_EQ(UsbCanStatus() & USBCAN_NOT_READY, uint32_t{USBCAN_NOT_READY});
}

TEST(UsbCanSocketCan, AMissingInterfaceDoesNotInitialise)
{
    unsetenv("QZ_DEVSIM_CAN");
    setenv("QZ_CAN_INTERFACE", "qz_no_such_if", 1);
    EXPECT_EQ(UsbCanInit(0x0014, 0), uint32_t{USBCAN_NOT_READY});
    UsbCanFrame f{};
    EXPECT_NE(UsbCanWrite(&f), 0u);
    EXPECT_NE(UsbCanRead(&f) & USBCAN_QUEUE_EMPTY, 0u);
}
