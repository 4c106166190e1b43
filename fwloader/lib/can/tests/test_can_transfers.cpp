// HEX download and BIN upload over CAN, end to end: the test adapter library, loaded by path,
// carries the messages over the simulated bus to the boot loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "../../testsupport/TransportTransfer.h"
#include "CanBusPacket.h"
#include "CanBusServer.h"
#include "CanDriver.h"
#include "FwlCore.h"
#include "Fwldrdll.h"

namespace fwltest {
namespace {

using qzsim::CanBusServer;

// SetUp starts only the device side, the boot loader and the simulated bus in front of it. The
// client side comes from OpenAdapter, so a test calls that before Hex or Upload.
class CanTransfer : public TransportTransfer<> {
protected:
    void SetUp() override
    {
        qzsim::BootLoaderServer::Options o;
        o.largeForm = false;
        o.blockSize = 7;
        device = std::make_unique<LockedBootLoader>(o);
        // The process id in the name keeps test processes that run at the same time off each
        // other's socket.
        const std::string path = "/tmp/qz_canxfer_" + std::to_string(getpid()) + ".sock";
        bus = std::make_unique<CanBusServer>(path, 0x601, 0x581, device->Handler());
        ASSERT_EQ(bus->Start(), 0);
        setenv(qzsim::kCanBusSocketVariable, path.c_str(), 1);
    }
    void TearDown() override
    {
        // The client goes first, then the driver, and the bus stops last, so neither loses its
        // peer while still in use.
        sndHex.reset();
        C_SndHex::DrvCloseCAN();
        fwl::SetCanLibraryFolder("");
        if (bus) bus->Stop();
    }
    short OpenAdapter(const char* variant)
    {
        fwl::SetCanLibraryFolder(std::string(QZ_CANSIM_DIR) + "/" + variant);
        const short result = C_SndHex::DrvInitCANPeak(8, 0);
        // Built even when the driver refused, so a test can still call Hex and see it fail with no
        // transport open.
        sndHex = std::make_unique<C_SndHex>(PROT_CANOPEN, 0, 0);
        return result;
    }
    std::unique_ptr<CanBusServer> bus;
};

TEST_F(CanTransfer, HexDownloadLandsInFlashAndUploadReadsItBack)
{
    ASSERT_EQ(OpenAdapter("full"), 0);
    const std::vector<uint8_t> image = RandomBytes(1500, 31);
    WriteText(dir.File("fw.hex"), HexText(image, 0x3000));
    ASSERT_EQ(Hex(dir.File("fw.hex")), 0) << console.output;
    device->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.flash.Read(0x3000, image.size()), image); });

    // Upload takes the address divided by 16: 0x300 stands for 0x3000, where the download put the
    // image.
    ASSERT_EQ(Upload(dir.File("up"), 0x300, 0, image.size()), 0) << console.output;
    EXPECT_EQ(ReadFile(dir.File("up.BIN")), image);
    for (size_t len : bus->RequestLengths()) EXPECT_EQ(len, 8u) << "every request is one 8-byte message";
}

TEST_F(CanTransfer, AnAnswerWithALongLengthFieldCountsAsEightBytes)
{
    ASSERT_EQ(OpenAdapter("full"), 0);
    const std::vector<uint8_t> image = RandomBytes(40, 8);
    WriteText(dir.File("fw.hex"), HexText(image, 0x500));
    // Queued before Hex runs so that the download itself meets the faults; the flash comparison
    // then shows the data came through whole.
    bus->InjectFault(CanBusServer::Fault::LongLengthField);
    bus->InjectFault(CanBusServer::Fault::LongLengthField);
    EXPECT_EQ(Hex(dir.File("fw.hex")), 0) << console.output;
    device->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.flash.Read(0x500, image.size()), image); });
}

TEST_F(CanTransfer, AnAdapterErrorEndsTheTransfer)
{
    ASSERT_EQ(OpenAdapter("writes_refused"), 0);
    WriteText(dir.File("fw.hex"), HexText(RandomBytes(40, 8), 0x500));
    // The code comes back as a short, where 0xA002 is -24574, so it is cast before the comparison.
    EXPECT_EQ(static_cast<uint16_t>(Hex(dir.File("fw.hex"))), 0xA002);
    EXPECT_EQ(bus->MessagesSeen(), 0u);
}

TEST_F(CanTransfer, AnAdapterLibraryWithoutAnEntryPointIsRefused)
{
    EXPECT_EQ(static_cast<uint16_t>(OpenAdapter("no_open_device")), 0xA005);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
    WriteText(dir.File("fw.hex"), HexText(RandomBytes(40, 8), 0x500));
    EXPECT_NE(Hex(dir.File("fw.hex")), 0) << "no transport is open";
    EXPECT_EQ(bus->MessagesSeen(), 0u);
}

}  // namespace
}  // namespace fwltest
