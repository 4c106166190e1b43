// The loader with the real download library, talking over the USB transport to
// the simulated device's HID socket served in this process: what the device
// holds afterwards, the progress lines and the error reports of library codes.
#include "BootLoaderServer.h"
#include "DevsimBootLoader.h"
#include "DevsimServer.h"
#include "FwldrdllDriver.h"
#include "IntelHex.h"
#include "Loader.h"
#include "TempDir.h"
#include "UsbHid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fwldr {
namespace {

using test::IntelHex;
using test::Pattern;
using test::TempDir;

// Each test gets a fresh temporary directory, device model, boot loader server and socket, so
// flash contents from one test cannot satisfy another. Within one test they persist from one Run
// to the next, and the upload checks depend on that.
class LoaderWithLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        qzsim::BootLoaderServer::Options o;
        o.largeForm = true;
        o.blockSize = 62;
        server_ = std::make_shared<qzsim::BootLoaderServer>(o);
        qzsim::DevsimBootOptions bo;
        bo.restartAway = std::chrono::milliseconds(150);
        qzsim::InstallBootLoader(model_, server_, bo);
        // The socket file lives in the temporary directory. Path() is joined to names without a
        // separator throughout, so it has to end with one.
        socket_ = std::make_unique<qzsim::DevsimServer>(model_, dir_.Path() + "hid.sock");
        std::string error;
        // A fatal failure here skips the test body, but gtest still calls TearDown, which is why
        // TearDown checks socket_ before stopping it.
        ASSERT_TRUE(socket_->Start(&error)) << error;
        // The variable is set once the server has started, so the path it names already has a
        // listener when a Run looks for the device.
        setenv("QZ_DEVSIM", socket_->path().c_str(), 1);
        fwl::SetHidBackend(nullptr);
    }
    void TearDown() override
    {
        // The library's USB connection is closed while the server still exists; the server stops
        // after that. Removing the variable last keeps a later test in this process from seeing a
        // dead socket path.
        C_SndHex::DrvCloseUsb();
        if (socket_) socket_->Stop();
        unsetenv("QZ_DEVSIM");
    }

    // Runs the loader once as if from the command line and returns its exit code. `typed` is what
    // the user enters at prompts. Console text replaces output_, so Has() sees the latest run and
    // nothing from earlier ones.
    int Run(const std::string& script, std::vector<std::string> args, const std::string& typed = "")
    {
        // In the O: pattern an exclamation mark stands for a blank, because the switch value is
        // written without one.
        dir_.Write("job.DAT", "O:QZ!Talvo[_,!]9\n" + script);
        // The fixed arguments go in front of the caller's. H:E makes the messages English, which
        // the expected texts rely on, `=` selects USB, the script is named without its .DAT
        // extension, and `)` turns off the wait for a key after an error.
        args.insert(args.begin(), {"H:E", "=", dir_.Path() + "job", ")"});
        char* buf = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&buf, &size);
        int code;
        {
            // The inner scope destroys loader, driver and console before the stream they print to
            // is closed.
            LoaderConsole console(typed, out);
            FwldrdllDriver driver;
            Loader loader(console, driver, dir_.Path());
            code = loader.Run(args);
        }
        std::fclose(out);
        // open_memstream sets the pointer and size when the stream is flushed or closed, so the
        // text may be copied only after fclose. The buffer then belongs to the caller and needs
        // free.
        output_.assign(buf, size);
        std::free(buf);
        return code;
    }
    bool Has(const std::string& text) const { return output_.find(text) != std::string::npos; }
    // The boot loader, under the simulator's lock.
    template <class F>
    void WithBoot(F&& f)
    {
        model_.Locked([&](qzsim::DeviceModel&) { f(*server_); });
    }

    // Members are destroyed in reverse order: the socket server goes before the model and the
    // directory it was built from. Keep that order when adding members.
    TempDir dir_;
    qzsim::DeviceModel model_;
    std::shared_ptr<qzsim::BootLoaderServer> server_;
    std::unique_ptr<qzsim::DevsimServer> socket_;
    std::string output_;
};

TEST_F(LoaderWithLibrary, HexFileLandsInFlashWithProgressMarks)
{
    // 0x9000 bytes are 36 KB, so the download crosses 0x4000 and 0x8000. The marks show the
    // address divided by 16, hence 400H and 800H.
    const std::vector<uint8_t> image = Pattern(0x9000, 1);
    dir_.Write("app.hex", IntelHex(image));
    const int code = Run("Z:1\nS:0\nT:2\nA:0\nE:7\nV:1\n", {"N:" + dir_.Path() + "app.hex"});
    ASSERT_EQ(code, 0) << output_;
    WithBoot([&](qzsim::BootLoaderServer& b) { EXPECT_EQ(b.flash.Read(0, image.size()), image); });
    EXPECT_TRUE(Has(" *  400H *  800H")) << output_;
    EXPECT_TRUE(Has("Configuration V: Stay in the bootloader after loading file. \n"));
}

TEST_F(LoaderWithLibrary, BinaryImageDownloadAndUploadAgree)
{
    const std::vector<uint8_t> image = Pattern(0x1400, 2);
    dir_.Write("image.bin", std::string(image.begin(), image.end()));
    // L:1000:0000 is segment and offset in hex: 0x1000 * 16 + 0 = 0x10000, the address read back
    // from flash below.
    ASSERT_EQ(Run("Z:4\nS:0\nT:2\nA:0\nE:7\nV:1\nL:1000:0000\n", {"N:" + dir_.Path() + "image.bin"}), 0) << output_;
    WithBoot([&](qzsim::BootLoaderServer& b) { EXPECT_EQ(b.flash.Read(0x10000, image.size()), image); });
    EXPECT_TRUE(Has(" *   400 *   800 *   c00 *  1000")) << output_;

    // The upload reads what the download above left in flash. W: is hex too, so 1400 asks for the
    // full 5 KB, and `%` replaces the byte dump with kilobyte marks.
    ASSERT_EQ(Run("Z:7\nV:1\nL:1000:0000\nW:1400\n", {"%", "N:" + dir_.Path() + "back.bin"}), 0) << output_;
    const std::string back = dir_.Read("back.bin");
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), image);
    EXPECT_TRUE(Has(" *     0 *   400")) << output_;
}

// A name without extension finds its file whatever the case of the extension on disk, typed
// at the prompt or given with N:; an upload writes into the file that is there.
TEST_F(LoaderWithLibrary, NameWithoutExtensionFindsTheFileInAnyCase)
{
    const std::vector<uint8_t> image = Pattern(0x800, 4);
    dir_.Write("fw.hex", IntelHex(image));
    // Without an N: switch the loader prompts for the name, and the typed text answers it.
    ASSERT_EQ(Run("Z:1\nS:0\nT:2\nA:0\nE:7\nV:1\n", {}, dir_.Path() + "fw\n"), 0) << output_;
    EXPECT_TRUE(Has("Please enter the INTEL-HEX-Filename without extension: ")) << output_;
    WithBoot([&](qzsim::BootLoaderServer& b) { EXPECT_EQ(b.flash.Read(0, image.size()), image); });

    const std::vector<uint8_t> bin = Pattern(0x400, 5);
    dir_.Write("img.Bin", std::string(bin.begin(), bin.end()));
    ASSERT_EQ(Run("Z:4\nS:0\nT:2\nA:0\nE:7\nV:1\nL:1000:0000\n", {"N:" + dir_.Path() + "img"}), 0) << output_;
    WithBoot([&](qzsim::BootLoaderServer& b) { EXPECT_EQ(b.flash.Read(0x10000, bin.size()), bin); });

    // The existing file is shorter than the upload, so the comparison below also shows that its
    // old content is replaced and not kept in part.
    dir_.Write("back.bin", "old");
    ASSERT_EQ(Run("Z:7\nV:1\nL:1000:0000\nW:400\n", {"%", "N:" + dir_.Path() + "back"}), 0) << output_;
    EXPECT_EQ(dir_.Read("back.bin"), std::string(bin.begin(), bin.end()));
    EXPECT_FALSE(std::ifstream(dir_.Path() + "back.BIN").good()) << "a second file beside the one that is there";
}

TEST_F(LoaderWithLibrary, UploadDumpShowsTheBytes)
{
    const std::vector<uint8_t> bytes = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                                        'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T'};
    // The bytes go straight into the simulated flash, so this test does not depend on a download.
    // W:14 below is hex for these 20 bytes.
    WithBoot([&](qzsim::BootLoaderServer& b) { b.flash.Write(0x10005, bytes.data(), bytes.size()); });
    ASSERT_EQ(Run("Z:7\nV:1\nL:1000:0005\nW:14\n", {"N:" + dir_.Path() + "dump.bin"}), 0) << output_;
    EXPECT_TRUE(Has("\n1000:0000  .. .. .. .. .. 41 42 43  44 45 46 47 48 49 4a 4b   .....ABCDEFGHIJK")) << output_;
    EXPECT_EQ(dir_.Read("dump.bin"), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(LoaderWithLibrary, MissingFileIsReportedWithExitCodeOne)
{
    // No input is typed, so the run has to end by itself although the key prompt is still printed.
    EXPECT_EQ(Run("Z:1\nS:0\nT:0\nA:0\nE:0\nV:1\n", {"N:" + dir_.Path() + "none.hex"}), 1);
    EXPECT_TRUE(Has("\nError module CSndHex. Error: Selected file not found\nPlease press any key!\n")) << output_;
}

TEST_F(LoaderWithLibrary, DamagedHexFileNamesTheLineAndSendsNothing)
{
    std::string text = IntelHex(Pattern(64, 3));
    // After the line feed come the colon, two length digits and four address digits, so +5 is the
    // second address digit. Flipping its lowest bit turns '0' into '1', which is still a hex
    // digit.
    text[text.find('\n') + 5] ^= 1;  // second record's checksum no longer fits
    dir_.Write("bad.hex", text);
    EXPECT_EQ(Run("Z:3\nV:1\n", {"N:" + dir_.Path() + "bad.hex"}), 1);
    EXPECT_TRUE(Has("Error module CSndHex. Error: HEX file damaged in line 2! Nothing was sent to the module.\n"))
        << output_;
    WithBoot([&](qzsim::BootLoaderServer& b) { EXPECT_EQ(b.ram.BytesWritten(), 0u); });
}

// A file without any record (here only line ends) is damaged at its end: refused before anything
// is sent, so the flash that the job names is not erased.
TEST_F(LoaderWithLibrary, HexFileWithoutARecordIsRefusedBeforeAnythingIsSent)
{
    const std::vector<uint8_t> earlier = Pattern(0x100, 6);
    WithBoot([&](qzsim::BootLoaderServer& b) { b.flash.Write(0, earlier.data(), earlier.size()); });
    dir_.Write("blank.hex", "\n\r\n\n");
    EXPECT_EQ(Run("Z:1\nS:0\nT:2\nA:0\nE:7\nV:1\n", {"N:" + dir_.Path() + "blank.hex"}), 1);
    EXPECT_TRUE(Has("\nError module CSndHex. Error: HEX file damaged in line 4! Nothing was sent to the module.\n"))
        << output_;
    WithBoot([&](qzsim::BootLoaderServer& b) {
        // No frame at all means the file was rejected before even a connect request went out.
        EXPECT_EQ(b.frames, 0u);
        EXPECT_EQ(b.flash.Read(0, earlier.size()), earlier);
    });
}

TEST_F(LoaderWithLibrary, DeviceAbortIsReported)
{
    qzsim::BootFaultPlan plan;
    plan.kind = qzsim::BootFault::Abort;
    plan.index = 0x30F1;
    plan.reason = 13;  // beyond the memory
    // The fault has to be planted before Run. The library then turns the device's abort reason
    // into its own text, reported under module CSDOMAST and not CSndHex, where the file errors
    // come from.
    WithBoot([&](qzsim::BootLoaderServer& b) { b.SetFault(plan); });
    dir_.Write("app.hex", IntelHex(Pattern(64, 4)));
    EXPECT_EQ(Run("Z:3\nV:1\n", {"N:" + dir_.Path() + "app.hex"}), 1);
    EXPECT_TRUE(Has("Error module CSDOMAST. ERROR: Binary file is greater than parameter \"Memory-Size! \"\n"))
        << output_;
}

}  // namespace
}  // namespace fwldr
