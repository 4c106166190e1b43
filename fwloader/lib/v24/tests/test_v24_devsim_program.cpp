// The serial link against the simulator program: qz_devsim serves the boot loader on a pty.
#include <gtest/gtest.h>

#include "../../testsupport/DevsimProgramTransfer.h"
#include "Fwldrdll.h"
#include "SerialPort.h"

namespace fwltest {
namespace {

using SerialDevsimProgram = DevsimProgramTransfer;

TEST_F(SerialDevsimProgram, DownloadsAndUploadsOverThePtyOfTheProgram)
{
    ASSERT_TRUE(
        devsim.Start({QZ_DEVSIM_PROGRAM, "--socket", dir.File("hid.sock"), "--boot-serial", "fast"}, "QZ_COM1"));
    qzplatform::SetComPortPath(3, devsim.Value("QZ_COM1"));
    ASSERT_EQ(C_SndHex::DrvInitV24(3, BAUD_57600), 0);
    DownloadAndUploadAgain(PROT_V24, 1, 1, RandomBytes(4000, 17), 0x40000, 0x4000);
    C_SndHex::DrvCloseV24();
    qzplatform::SetComPortPath(3, "");
}

}  // namespace
}  // namespace fwltest
