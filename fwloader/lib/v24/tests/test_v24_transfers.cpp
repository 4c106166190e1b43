// HEX download and BIN upload over the serial link, end to end: the library on one side of a
// pty, the simulator's serial port with the boot loader on the other, in both framings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../testsupport/TransportTransfer.h"
#include "Fwldrdll.h"
#include "FwlCore.h"
#include "PtyServer.h"
#include "SerialPort.h"

namespace fwltest {
namespace {

using qzsim::PtyServer;

struct Link {
    const char* name;
    PtyServer::Framing framing;
    unsigned char fast;
};

class SerialTransfer : public TransportTransfer<::testing::TestWithParam<Link>> {
protected:
    void SetUp() override
    {
        qzsim::BootLoaderServer::Options o;
        o.largeForm = GetParam().fast != 0;
        o.blockSize = GetParam().fast ? 1024 : 7;
        device = std::make_unique<LockedBootLoader>(o);
        pty = std::make_unique<PtyServer>(GetParam().framing, device->Handler());
        ASSERT_EQ(pty->Start(), 0);
        qzplatform::SetComPortPath(2, pty->SlavePath());
        ASSERT_EQ(C_SndHex::DrvInitV24(2, BAUD_115200), 0);
        sndHex = std::make_unique<C_SndHex>(PROT_V24, 0, GetParam().fast);
    }
    void TearDown() override
    {
        sndHex.reset();
        C_SndHex::DrvCloseV24();
        if (pty) pty->Stop();
        qzplatform::SetComPortPath(2, "");
    }
    std::unique_ptr<PtyServer> pty;
};

TEST_P(SerialTransfer, HexDownloadLandsInFlashAndUploadReadsItBack)
{
    const std::vector<uint8_t> image = RandomBytes(3000, 11);
    WriteText(dir.File("fw.hex"), HexText(image, 0x1FC00));  // crosses a 64 KiB boundary
    ASSERT_EQ(Hex(dir.File("fw.hex")), 0) << console.output;
    device->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.flash.Read(0x1FC00, image.size()), image); });

    ASSERT_EQ(Upload(dir.File("up"), 0x1FC0, 0x0000, image.size()), 0) << console.output;
    EXPECT_EQ(ReadFile(dir.File("up.BIN")), image);
    EXPECT_EQ(pty->BadFramesSeen(), 0u);
}

TEST_P(SerialTransfer, AnAnswerWithAWrongSumEndsTheTransfer)
{
    WriteText(dir.File("fw.hex"), HexText(RandomBytes(100, 3), 0x100));
    pty->InjectFault(PtyServer::Fault::BadSum);
    const short result = Hex(dir.File("fw.hex"));
    // The client answers a damaged frame with an abort of its own.
    EXPECT_EQ(static_cast<uint16_t>(result), 0x2006) << std::hex << result;
    EXPECT_FALSE(sndHex->SequenceRunning());
}

// The fast frame's start byte lets the receiver find the next frame again.
using FastSerialTransfer = SerialTransfer;

TEST_P(FastSerialTransfer, NoiseBeforeAnAnswerIsPassedOver)
{
    WriteText(dir.File("fw.hex"), HexText(RandomBytes(500, 5), 0x4000));
    pty->InjectFault(PtyServer::Fault::NoiseBefore);
    pty->InjectFault(PtyServer::Fault::OversizeBefore);
    EXPECT_EQ(Hex(dir.File("fw.hex")), 0) << console.output;
}

INSTANTIATE_TEST_SUITE_P(Framings, SerialTransfer,
                         ::testing::Values(Link{"Normal", PtyServer::Framing::Normal, 0},
                                           Link{"Fast", PtyServer::Framing::Fast, 1}),
                         [](const ::testing::TestParamInfo<Link>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Framings, FastSerialTransfer, ::testing::Values(Link{"Fast", PtyServer::Framing::Fast, 1}),
                         [](const ::testing::TestParamInfo<Link>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fwltest
