// The CAN dongle path against the simulator program: qz_devsim serves the boot loader on its
// simulated CAN bus and plays the driver manager whose service the dongle's library needs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../testsupport/DevsimProgram.h"
#include "../../testsupport/SimTransport.h"
#include "../../testsupport/TestEnv.h"
#include "CanBusPacket.h"
#include "CanDriver.h"
#include "Fwldrdll.h"

namespace fwltest {
namespace {

TEST(CanDevsimProgram, DownloadsAndUploadsThroughTheDongleLibrary)
{
    TempDir dir;
    DevsimProgram devsim;
    ASSERT_TRUE(devsim.Start({QZ_DEVSIM_PROGRAM, "--socket", dir.File("hid.sock"), "--boot-can", dir.File("can.sock"),
                              "--boot-can-altid", "--boot-node", "3", "--driver-socket", dir.File("drv.sock")},
                             "QZ_DRIVER_SOCKET"));
    setenv(qzsim::kCanBusSocketVariable, devsim.Value(qzsim::kCanBusSocketVariable).c_str(), 1);
    setenv("QZ_DRIVER_SOCKET", devsim.Value("QZ_DRIVER_SOCKET").c_str(), 1);
    fwl::SetCanLibraryFolder(std::string(QZ_CANSIM_DIR) + "/full");
    ASSERT_EQ(C_SndHex::DrvInitCANDon(4, 1), 0);
    RecordingConsole console;
    {
        C_SndHex sndHex(PROT_CAN_ALTID, 0, 0);
        const std::vector<uint8_t> image = RandomBytes(700, 23);
        WriteText(dir.File("fw.hex"), HexText(image, 0x9000));
        EXPECT_EQ(sndHex.HexDownload(nullptr, nullptr, 3, dir.File("fw.hex").c_str(), 0x8000, 2, 0, 15, 0, 0, 1, 0, 0,
                                     -1, 0, 1),
                  0)
            << console.output;
        EXPECT_EQ(
            sndHex.BinUpload(nullptr, nullptr, 3, dir.File("up").c_str(), 0, 0x900, 0, image.size(), 0, 1, 0, 0, 1), 0)
            << console.output;
        EXPECT_EQ(ReadFile(dir.File("up.BIN")), image);
    }
    C_SndHex::DrvCloseCAN();
    EXPECT_FALSE(fwl::CanDriverBound());
    fwl::SetCanLibraryFolder("");
    unsetenv("QZ_DRIVER_SOCKET");
}

}  // namespace
}  // namespace fwltest
