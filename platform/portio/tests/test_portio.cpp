// The port I/O layer: its refused ranges, the model path through the simulator's port space, and
// the machine's own ports where this process may have them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "PortIo.h"
#include "PortModelServer.h"

using qzplatform::PortIo;

namespace {

// Eight ports at 0x300 that keep what is written, each read giving the value plus one per read.
class Latches : public qzsim::PortDevice {
public:
    bool Claims(uint16_t port) const override { return port >= 0x300 && port < 0x308; }
    uint8_t In(uint16_t port) override { return value[port - 0x300]++; }
    void Out(uint16_t port, uint8_t v) override { value[port - 0x300] = v; }
    uint8_t value[8] = {};
};

class PortModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = "/tmp/qz_portio_test_" + std::to_string(getpid()) + ".sock";
        server_ = std::make_unique<qzsim::PortModelServer>(path_);
        server_->Add(latches_);
        ASSERT_EQ(server_->Start(), 0);
        setenv(qzplatform::kPortIoModelVariable, path_.c_str(), 1);
    }
    void TearDown() override { unsetenv(qzplatform::kPortIoModelVariable); }

    std::string path_;
    std::shared_ptr<Latches> latches_ = std::make_shared<Latches>();
    std::unique_ptr<qzsim::PortModelServer> server_;
};

TEST_F(PortModel, RangesOutsideTheCardSpaceAreRefusedAndTouchNothing)
{
    struct Case {
        uint16_t base, count;
    };
    // DMA controller, just below the space, running past its end, beyond it, and nothing at all.
    for (const Case c : {Case{0, 3}, Case{0xFF, 2}, Case{0x3FE, 3}, Case{0x400, 1}, Case{0x300, 0}}) {
        PortIo io;
        EXPECT_EQ(io.Grant(c.base, c.count), EINVAL) << std::hex << c.base << "+" << c.count;
        EXPECT_FALSE(io.Granted());
        EXPECT_EQ(io.In(c.base), 0);
        io.Out(c.base, 0x55);
    }
    PortIo edges;
    EXPECT_EQ(edges.Grant(0x100, 0x300), 0) << "the whole space is grantable";
    EXPECT_TRUE(server_->Accesses().empty());
}

TEST_F(PortModel, AccessesInsideTheGrantReachTheModelOthersDoNot)
{
    PortIo io;
    ASSERT_EQ(io.Grant(0x300, 4), 0);
    io.Out(0x301, 0x41);
    EXPECT_EQ(io.In(0x301), 0x41);
    EXPECT_EQ(io.In(0x301), 0x42);
    // Outside the grant: nothing sent, reads 0, the latch keeps its value.
    io.Out(0x305, 0x99);
    EXPECT_EQ(io.In(0x305), 0);
    EXPECT_EQ(server_->Locked([&] { return latches_->value[5]; }), 0);
    ASSERT_EQ(server_->Accesses().size(), 3u);
    EXPECT_TRUE(server_->Accesses()[0].write);
    // A port no model claims reads 0xFF.
    PortIo empty;
    ASSERT_EQ(empty.Grant(0x200, 2), 0);
    EXPECT_EQ(empty.In(0x200), 0xFF);
    // The model gone: reads give 0xFF, as an empty slot.
    server_->Stop();
    EXPECT_EQ(io.In(0x300), 0xFF);
}

TEST(PortIoModelSocket, AMissingModelRefusesTheGrant)
{
    setenv(qzplatform::kPortIoModelVariable, "/nonexistent/qz_portio.sock", 1);
    PortIo io;
    EXPECT_NE(io.Grant(0x378, 3), 0);
    EXPECT_FALSE(io.Granted());
    unsetenv(qzplatform::kPortIoModelVariable);
}

TEST(PortIoHardware, GrantsExactlyTheAskedPortsWherePermitted)
{
    unsetenv(qzplatform::kPortIoModelVariable);
    PortIo io;
    const int err = io.Grant(0x278, 3);
    if (err == EPERM || err == ENOSYS || err == EACCES) {
        GTEST_SKIP() << "this machine refuses port I/O to this process (" << err
                     << "): needs root on x86 and a kernel that permits ioperm";
    }
    ASSERT_EQ(err, 0);
    EXPECT_TRUE(io.Granted());
    EXPECT_EQ(io.Grant(0x70, 2), EINVAL) << "the clock chip's ports stay refused even as root";
    EXPECT_FALSE(io.Granted());
}

}  // namespace
