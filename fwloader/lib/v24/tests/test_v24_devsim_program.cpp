// The serial link against the simulator program: qz_devsim serves the boot loader on a pty.
#include <gtest/gtest.h>

#include <unistd.h>

#include "../../testsupport/DevsimProgram.h"
#include "../../testsupport/SimTransport.h"
#include "../../testsupport/TestEnv.h"
#include "Fwldrdll.h"
#include "SerialPort.h"

namespace fwltest {
namespace {

TEST(SerialDevsimProgram, DownloadsAndUploadsOverThePtyOfTheProgram)
{
    TempDir dir;
    DevsimProgram devsim;
    ASSERT_TRUE(
        devsim.Start({QZ_DEVSIM_PROGRAM, "--socket", dir.File("hid.sock"), "--boot-serial", "fast"}, "QZ_COM1"));
    qzplatform::SetComPortPath(3, devsim.Value("QZ_COM1"));
    ASSERT_EQ(C_SndHex::DrvInitV24(3, BAUD_57600), 0);
    RecordingConsole console;
    {
        C_SndHex sndHex(PROT_V24, 0, 1);
        const std::vector<uint8_t> image = RandomBytes(4000, 17);
        WriteText(dir.File("fw.hex"), HexText(image, 0x40000));
        EXPECT_EQ(sndHex.HexDownload(nullptr, nullptr, 1, dir.File("fw.hex").c_str(), 0x8000, 2, 0, 15, 0, 0, 1, 0, 0,
                                     -1, 0, 1),
                  0)
            << console.output;
        EXPECT_EQ(
            sndHex.BinUpload(nullptr, nullptr, 1, dir.File("up").c_str(), 0, 0x4000, 0, image.size(), 0, 1, 0, 0, 1), 0)
            << console.output;
        EXPECT_EQ(ReadFile(dir.File("up.BIN")), image);
    }
    C_SndHex::DrvCloseV24();
    qzplatform::SetComPortPath(3, "");
}

}  // namespace
}  // namespace fwltest
