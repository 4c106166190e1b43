// The CAN dongle path against the simulator program: qz_devsim serves the boot loader on its
// simulated CAN bus and plays the driver manager whose service the dongle's library needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../testsupport/DevsimProgramTransfer.h"
#include "CanBusPacket.h"
#include "CanDriver.h"
#include "Fwldrdll.h"

namespace fwltest {
namespace {

using CanDevsimProgram = DevsimProgramTransfer;

TEST_F(CanDevsimProgram, DownloadsAndUploadsThroughTheDongleLibrary)
{
    ASSERT_TRUE(devsim.Start({QZ_DEVSIM_PROGRAM, "--socket", dir.File("hid.sock"), "--boot-can", dir.File("can.sock"),
                              "--boot-can-altid", "--boot-node", "3", "--driver-socket", dir.File("drv.sock")},
                             "QZ_DRIVER_SOCKET"));
    setenv(qzsim::kCanBusSocketVariable, devsim.Value(qzsim::kCanBusSocketVariable).c_str(), 1);
    setenv("QZ_DRIVER_SOCKET", devsim.Value("QZ_DRIVER_SOCKET").c_str(), 1);
    fwl::SetCanLibraryFolder(std::string(QZ_CANSIM_DIR) + "/full");
    ASSERT_EQ(C_SndHex::DrvInitCANDon(4, 1), 0);
    DownloadAndUploadAgain(PROT_CAN_ALTID, 0, 3, RandomBytes(700, 23), 0x9000, 0x900);
    C_SndHex::DrvCloseCAN();
    EXPECT_FALSE(fwl::CanDriverBound());
    fwl::SetCanLibraryFolder("");
    unsetenv("QZ_DRIVER_SOCKET");
}

}  // namespace
}  // namespace fwltest
