// The main flow of the loader with a scripted console and a recording stand-in
// for the download library: prompts, menu, runs, error reports and exit codes.
#include "Loader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace fwldr {
namespace {

using test::TempDir;

// Stands in for the download library without any device. Each call is logged as one line of text
// in the order it happens, so a test can compare a whole run or just look for a prefix. Results
// are preset by the test before the run, and the arguments of a transfer are kept for checks
// afterwards.
class RecordingDriver : public LoaderDriver {
public:
    std::vector<std::string> calls;
    // Returned by all six Init methods, whichever channel the loader picks. 0 lets the run go on;
    // another value is the error code that the loader turns into its report.
    uint16_t openResult = 0;
    // Shared by the two downloads and the upload in the same way: 0 is success, anything else ends
    // as an error report.
    uint16_t transferResult = 0;
    uint64_t hexErrorLine = 0;
    // Stays -1 when the run ends before a download object is created.
    int createdProtocol = -1;
    HexDownloadArgs hex;
    BinDownloadArgs bin;
    BinUploadArgs upload;
    // Feeds the progress callback during a transfer.
    std::function<void(PlainCallback)> feed;

    uint16_t InitCanIsa(int16_t baud, int16_t irq, uint16_t io) override
    {
        return Open("CanIsa " + std::to_string(baud) + " " + std::to_string(irq) + " " + std::to_string(io));
    }
    uint16_t InitCanDongle(int16_t baud, uint16_t lpt) override
    {
        return Open("CanDongle " + std::to_string(baud) + " " + std::to_string(lpt));
    }
    uint16_t InitCanPeak(int16_t baud, uint16_t port) override
    {
        return Open("CanPeak " + std::to_string(baud) + " " + std::to_string(port));
    }
    uint16_t InitV24(int16_t port, int baud) override
    {
        return Open("V24 " + std::to_string(port) + " " + std::to_string(baud));
    }
    uint16_t InitEthernet(const std::string& ip) override { return Open("Ethernet " + ip); }
    uint16_t InitUsb(const std::string& pattern) override { return Open("Usb " + pattern); }
    void CloseV24() override { calls.push_back("CloseV24"); }
    void CloseCan() override { calls.push_back("CloseCan"); }
    void CloseEthernet() override { calls.push_back("CloseEthernet"); }
    void CloseUsb() override { calls.push_back("CloseUsb"); }
    void CreateDownloadObject(int protocol, bool noTimeout, bool fast) override
    {
        createdProtocol = protocol;
        // The flags are logged as 0 or 1, so "Create 3 1 1" means protocol 3 with both flags set.
        calls.push_back("Create " + std::to_string(protocol) + " " + std::to_string(noTimeout) + " " +
                        std::to_string(fast));
    }
    uint16_t HexDownload(const HexDownloadArgs& a, PlainCallback cb) override
    {
        hex = a;
        calls.push_back("HexDownload " + a.fileName);
        // The callback runs inside the transfer call, before the result is returned, as progress
        // output would in a real transfer. The check is needed because calling an empty
        // std::function throws.
        if (feed) feed(cb);
        return transferResult;
    }
    uint16_t BinDownload(const BinDownloadArgs& a, PlainCallback cb) override
    {
        bin = a;
        calls.push_back("BinDownload " + a.fileName);
        if (feed) feed(cb);
        return transferResult;
    }
    uint16_t BinUpload(const BinUploadArgs& a, PlainCallback cb) override
    {
        upload = a;
        calls.push_back("BinUpload " + a.fileName);
        if (feed) feed(cb);
        return transferResult;
    }

    uint64_t HexErrorLine() const override { return hexErrorLine; }

    bool Called(const std::string& prefix) const
    {
        // A match counts only at the start of an entry, so "Create" finds any creation. An
        // expected number at the end is open to the right: "V24 1 10" would also accept "V24 1
        // 100".
        for (const auto& c : calls) {
            if (c.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

private:
    uint16_t Open(std::string call)
    {
        calls.push_back(std::move(call));
        return openResult;
    }
};

// One loader run with typed input; output and exit code are kept.
struct LoaderRun {
    // A fresh directory for each run. It holds the scripts and is also handed to the loader as its
    // own directory, where it looks for KONFIG.CFG.
    TempDir dir;
    RecordingDriver driver;
    std::string output;
    // Neither 0 nor 1, so a check made without a run cannot pass as a real exit code.
    int exitCode = -1;
    LoaderSettings settings;

    std::string Script(const std::string& name, const std::string& content)
    {
        dir.Write(name + ".DAT", content);
        // Returns the path without .DAT, the form in which the loader expects a script name.
        return dir.Path() + name;
    }

    // Typed text replaces the keyboard and is all the input there is; once it is used up, the
    // prompts meet end of input.
    void Run(const std::vector<std::string>& args, const std::string& typed = "")
    {
        char* buf = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&buf, &size);
        {
            // The inner scope ends console and loader before the stream they write to is closed.
            // The settings are copied out because the loader does not outlive it.
            LoaderConsole con(typed, out);
            Loader loader(con, driver, dir.Path());
            exitCode = loader.Run(args);
            settings = loader.Settings();
        }
        // open_memstream sets buf and size reliably only after a flush or close, so the close must
        // come before the copy. The buffer then belongs to the caller and has to be freed.
        std::fclose(out);
        output.assign(buf, size);
        std::free(buf);
    }
    bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
};

TEST(LoaderFlow, NoArgumentsAsksForTheScriptInGerman)
{
    LoaderRun r;
    r.Script("test", "#\n");
    // The only typed line is the script path, so every later question meets end of input and the
    // run fails with wrong parameters.
    r.Run({}, r.dir.Path() + "test\n");
    EXPECT_EQ(r.output.rfind("Firmloader fuer WIN95/98, WinNT (CANDongel, ISA-CAN (nicht NT), V24\n"
                             "Version 1.09                                      Datum: 09.12.2013\n",
                             0),
              0u)
        << r.output;
    EXPECT_TRUE(r.Has("Bitte Konfig-Filename ohne Extension eingeben ... "));
    // The script was read: the menu follows the CAN prompts, which find no answer.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("Fehler Anwendungs-Modul! Falsche Parameter!\nBitte Taste druecken\n"));
}

TEST(LoaderFlow, ScriptNameGetsDatAppendedAlways)
{
    LoaderRun r;
    r.dir.Write("x.dat.DAT", "Z:2\n");
    // Z:2 is an illegal function code, so the complaint about it proves that the script was found
    // and read.
    r.Run({"H:E", "=", r.dir.Path() + "x.dat"});
    EXPECT_TRUE(r.Has("Illegal input!!!!\n")) << r.output;  // x.dat.DAT was read

    LoaderRun missing;
    missing.Run({"H:E", missing.dir.Path() + "nothere", ")"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.Has("\nError application module! Configuration file not found!\nPlease press any key!\n"));
    // With no channel argument the loader falls back to CAN, and it closes that channel even
    // though nothing was opened.
    EXPECT_EQ(missing.driver.calls, std::vector<std::string>{"CloseCan"});
}

TEST(LoaderFlow, HelpEndsWithExitZero)
{
    LoaderRun r;
    r.Run({"?"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.Has("Parameter: \n<filename>: Name des DAT-Konfigurationsfiles ohne Extension\n"));
    EXPECT_TRUE(r.Has("%:         Short Screen Output beim Lesen\n"));
    // Help touches no driver at all, not even to close one.
    EXPECT_TRUE(r.driver.calls.empty());

    LoaderRun both;
    // With another argument beside it, "?" no longer prints the help; the loader goes on to ask
    // for a script. H:E still counts, as the prompt is in English.
    both.Run({"?", "H:E"}, "");
    EXPECT_FALSE(both.Has("Parameters:"));
    EXPECT_TRUE(both.Has("Please enter the configuration-filename without extension ... "));
}

TEST(LoaderFlow, EarlyLanguageSwitchBeatsKonfigCfg)
{
    LoaderRun english;
    english.Run({"H:E", "?"});
    EXPECT_TRUE(english.Has("Firmloader for Windows 2000/XP for V24, CAN, Ethernet and USB\n"
                            "Version 1.09                                      Date:  09.12.2013\n"));
    LoaderRun german;
    german.dir.Write("KONFIG.CFG", "L:E\n");
    // The file says English and the argument German; the argument wins. The next run has the file
    // alone and gets the English help.
    german.Run({"H:D"}, "");
    EXPECT_TRUE(german.Has("Firmloader fuer WIN95/98"));
    LoaderRun konfig;
    konfig.dir.Write("KONFIG.CFG", "L:E\n");
    konfig.Run({"?"});
    EXPECT_TRUE(konfig.Has("Parameters: \n"));
}

TEST(LoaderFlow, UsbHexDownloadFromQzConfigCommandLine)
{
    LoaderRun r;
    // The N line here is overridden by the N: argument that follows the script on the command
    // line.
    const std::string script =
        r.Script("dl_hex", "; application firmware\nZ:1\nV:0\nS:8000\nT:1\nA:2\nE:9\nN:ignored\n");
    r.driver.feed = [](PlainCallback cb) {
        // A record of type 4, the extended linear address. It must show up as the " * 1000H" mark
        // checked below.
        unsigned char ext[] = {2, 0, 0, 0, 4, 0x01, 0x00};
        unsigned short len = 7;
        int last = 0;
        cb(ext, &len, &last, 0);
    };
    r.Run({"H:E", "=", script, "N:" + r.dir.Path() + "app.hex"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The complete order of a good run: open, create, transfer, close. The pattern after "Usb " is
    // empty because no O line is given.
    EXPECT_EQ(r.driver.calls, (std::vector<std::string>{"Usb ", "Create 5 0 0",
                                                        "HexDownload " + r.dir.Path() + "app.hex", "CloseUsb"}));
    EXPECT_EQ(r.driver.hex.flashStart, 0x8000);
    EXPECT_EQ(r.driver.hex.flashType, 1);
    EXPECT_EQ(r.driver.hex.firstSector, 2);
    EXPECT_EQ(r.driver.hex.lastSector, 9);
    EXPECT_EQ(r.driver.hex.ram, 0);
    // -1 means that no J value was given, which keeps it apart from an offset of 0.
    EXPECT_EQ(r.driver.hex.fileOffset, -1);
    EXPECT_EQ(r.driver.hex.nodeId, 0);
    EXPECT_TRUE(r.Has("Configured function code Z = 1.  DOWNLOAD FSW-HEX FLASH \n"));
    EXPECT_TRUE(r.Has("Start address of Flash-EEPROM in Hex: 8000\n"
                      "Configured flash type (0=128k, 1=512k, 2=1024k) : 1\n"
                      "First sector to clear: 2\nLast sector to clear: 9\n"
                      "Configuration V: Skip to the FSW after loading file.\n"
                      "Configured download file: " +
                      r.dir.Path() + "app.hex\n"));
    EXPECT_TRUE(r.Has("\n * 1000H"));
    // The German wording is the right one to look for, since this line is printed in German even
    // in an English run.
    EXPECT_FALSE(r.Has("Konfigurierte Knotennummer"));
}

TEST(LoaderFlow, LogicSectionRunWithOffsetAndSlot)
{
    LoaderRun r;
    const std::string script = r.Script("dl_bmr", "Z:6\nV:1\n");
    r.driver.feed = [](PlainCallback cb) {
        // The data pointer is null here, so the progress display has to work from the number
        // alone. 4 gives 400 and 8 gives 800, while 7 prints nothing, which is why the two marks
        // stand side by side.
        for (unsigned short word : {4, 7, 8}) {
            unsigned short w = word;
            int last = 0;
            cb(nullptr, &w, &last, 0);
        }
    };
    // All these values are read as hexadecimal: F:40 becomes 0x40, J:18100 becomes 0x18100 and
    // W:2a0 becomes 0x2A0.
    r.Run({"H:E", "=", script, "F:40", "L:1000:5000", "J:18100", "W:2a0", "N:" + r.dir.Path() + "logic.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.driver.bin.mbSlot, 0x40);
    EXPECT_EQ(r.driver.bin.segment, 0x1000);
    EXPECT_EQ(r.driver.bin.offset, 0x5000);
    EXPECT_EQ(r.driver.bin.fileOffset, 0x18100);
    EXPECT_EQ(r.driver.bin.byteCount, 0x2a0u);
    EXPECT_EQ(r.driver.bin.ram, 1);
    EXPECT_EQ(r.driver.bin.stayInLoader, 1);
    EXPECT_TRUE(r.Has("FileOffset: 18100H    ByteAnzahl: 2A0H\n"));
    EXPECT_TRUE(r.Has("Start-Address of binary file: 1000:5000\n"));
    EXPECT_TRUE(r.Has("Active Megabyte Slot : 40\n"));
    EXPECT_TRUE(r.Has(" *   400 *   800"));
    EXPECT_FALSE(r.Has("sector"));  // a RAM download asks no flash question
}

TEST(LoaderFlow, UploadWithEverythingGivenAsksNothing)
{
    LoaderRun r;
    const std::string script = r.Script("rd_bin", "Z:7\nL:1000:0005\nW:14\nV:0\n");
    r.driver.feed = [](PlainCallback cb) {
        unsigned char data[] = "ABCDEFGHIJKLMNOPQRST";
        // 20 is the W:14 of the script in decimal; it leaves out the terminating null of the
        // literal.
        unsigned short len = 20;
        int last = 1;
        cb(data, &len, &last, 0);
    };
    r.Run({"H:E", "=", script, "N:fld"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.Has("Configured download file: fld.BIN\n"));
    EXPECT_TRUE(r.Has("Configured number of upload bytes: 14H\n"));
    // Rows start at a multiple of 16, so an upload from offset 0005 has five placeholders before
    // 41, the first byte. The wider gap comes after the eighth column, here between 43 and 44.
    EXPECT_TRUE(r.Has("\n1000:0000  .. .. .. .. .. 41 42 43  44"));
    EXPECT_FALSE(r.Has("Please enter"));
    EXPECT_EQ(r.driver.upload.byteCount, 0x14u);
    // Z:7 leaves this at 0; the dongle test uses Z:9, which sets it to 1.
    EXPECT_EQ(r.driver.upload.real, 0);
}

TEST(LoaderFlow, IllegalFunctionCodeFromScriptFails)
{
    // "12" makes sure that the whole number is judged and not its first digit, which would be the
    // valid code 1.
    for (const char* code : {"2", "5", "8", "0", "12"}) {
        LoaderRun r;
        const std::string script = r.Script("job", std::string("Z:") + code + "\n");
        r.Run({"H:E", "=", script, ")"});
        EXPECT_EQ(r.exitCode, 1) << code;
        EXPECT_TRUE(r.Has("Illegal input!!!!\n\nError application module! Wrong parameters!\nPlease press any key!\n"))
            << r.output;
        EXPECT_FALSE(r.driver.Called("HexDownload"));
        // The code is judged only after the channel was opened, so the failing run still has to
        // close it.
        EXPECT_TRUE(r.driver.Called("CloseUsb"));
    }
}

TEST(LoaderFlow, MenuExitAndIllegalMenuAnswerEndWithZero)
{
    for (const char* answer : {"E", "e", "2", "x"}) {
        LoaderRun r;
        // Without a Z line the loader shows its menu. J:10 is there to see the offset echoed as
        // hexadecimal 10H, with a byte count of 0H when W is missing.
        const std::string script = r.Script("job", "J:10\n");
        r.Run({"H:D", "=", script}, std::string(answer) + "\n");
        EXPECT_EQ(r.exitCode, 0) << answer;
        EXPECT_TRUE(r.Has("\nFunktionscode eingeben:\n1: DOWNLOAD FSW-HEX FLASH\n"));
        EXPECT_TRUE(r.Has("E: Programmierung-Ende\n"));
        // A wrong menu answer prints the complaint but still ends with 0, unlike an illegal code
        // from the script, which ends with 1. E and e leave without the complaint.
        EXPECT_EQ(r.Has("Falsche Eingabe!!!!\n"), answer[0] != 'E' && answer[0] != 'e') << answer;
        EXPECT_TRUE(r.Has("FileOffset: 10H    ByteAnzahl: 0H\n"));
        EXPECT_EQ(r.driver.calls.back(), "CloseUsb");
    }
}

TEST(LoaderFlow, EndOfInputAtTheMenuIsAnError)
{
    LoaderRun r;
    const std::string script = r.Script("job", "");
    // No input at all is not taken as a wish to leave: it ends with 1, where a wrong answer ends
    // with 0.
    r.Run({"H:E", "=", script}, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("Error application module! Wrong parameters!\nPlease press any key!\n"));
}

TEST(LoaderFlow, MenuAnswerRunsTheTransferWithTypedSettings)
{
    LoaderRun r;
    const std::string script = r.Script("job", "");
    // menu 1; flash start; type 4 and -1 rejected, 3 taken; sectors "3 5" on one line;
    // stay in loader 'n'; file name.
    r.Run({"H:E", "=", script}, "1\n0x8000\n4\n-1\n3\n3 5\nn\nfirmware\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.driver.hex.flashStart, 0x8000);
    EXPECT_EQ(r.driver.hex.flashType, 3);
    EXPECT_EQ(r.driver.hex.firstSector, 3);
    EXPECT_EQ(r.driver.hex.lastSector, 5);
    EXPECT_EQ(r.driver.hex.stayInLoader, 1);
    // The typed name reaches the driver unchanged, with no extension added.
    EXPECT_EQ(r.driver.hex.fileName, "firmware");
    std::size_t count = 0;
    // Moving on by one after each hit keeps find from returning the same place forever. Three
    // prompts are expected: two for the rejected types 4 and -1, one for the accepted 3.
    for (std::size_t p = 0; (p = r.output.find("Please enter the type of the flash-EEPROM\n", p)) != std::string::npos;
         ++p) {
        ++count;
    }
    EXPECT_EQ(count, 3u);
}

TEST(LoaderFlow, OverLongTypedFileNameIsRefused)
{
    LoaderRun r;
    // Z:3 asks no flash questions and V is given, so the file name is the only thing left to type.
    const std::string script = r.Script("job", "Z:3\nV:0\n");
    r.Run({"H:E", "=", script, ")"}, std::string(300, 'f') + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("Error application module! Wrong parameters!\n"));
    EXPECT_FALSE(r.driver.Called("HexDownload"));
}

TEST(LoaderFlow, OverLongArgumentIsRefusedBeforeAnyDriver)
{
    LoaderRun r;
    r.Run({"H:E", ")", "N:" + std::string(300, 'x')});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("\nError application module! Wrong parameters!\nPlease press any key!\n"));
    // No Init entry may appear: the argument is refused before a channel is opened. The closing
    // call is for CAN, the default channel.
    EXPECT_EQ(r.driver.calls, std::vector<std::string>{"CloseCan"});
}

TEST(LoaderFlow, TransferErrorIsReportedAndWaitsForAKey)
{
    LoaderRun r;
    const std::string script = r.Script("job", "Z:1\nV:0\nS:0\nT:0\nA:0\nE:0\nN:x.hex\n");
    r.driver.transferResult = 0x1001;
    // There is no ")" argument in this run, so the typed k serves as the key press after the
    // report.
    r.Run({"H:E", "=", script}, "k");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("\nError module CSndHex. Error: Selected file not found\nPlease press any key!\n"));
    // A failed transfer must not skip the close; it stays the last call.
    EXPECT_EQ(r.driver.calls.back(), "CloseUsb");
}

// The library's line of a damaged HEX file reaches the report whole, past 2^32.
TEST(LoaderFlow, DamagedHexFileReportsTheLibrarysLine)
{
    LoaderRun r;
    const std::string script = r.Script("job", "Z:1\nV:0\nS:0\nT:0\nA:0\nE:0\nN:x.hex\n");
    r.driver.transferResult = 0x1004;
    r.driver.hexErrorLine = (uint64_t(1) << 32) + 1;
    r.Run({"H:E", "=", script}, "k");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("\nError module CSndHex. Error: HEX file damaged in line 4294967297! Nothing was sent to the "
                      "module.\nPlease press any key!\n"))
        << r.output;
}

TEST(LoaderFlow, DriverThatDoesNotOpenEndsTheRun)
{
    LoaderRun r;
    const std::string script = r.Script("job", "Z:1\n");
    // A failed open must end the run before a download object is created, which the last check
    // makes sure of.
    r.driver.openResult = 0xD00A;
    r.Run({"H:D", "=", script, ")"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("Fehler USB! Device wurde am USB nicht gefunden! USB gesteckt?\nBitte Taste druecken\n"));
    EXPECT_FALSE(r.driver.Called("Create"));
}

TEST(LoaderFlow, CanIsaPromptsRepeatOutOfRangeAnswers)
{
    LoaderRun r;
    // Everything about the upload is in the script, so the typed lines answer only the CAN
    // questions.
    const std::string script = r.Script("job", "Z:7\nN:up\nL:0000:0000\nW:10\nV:0\n");
    // baud 4; interrupt 9 rejected, 5; board 1000 rejected, 300; scheme 1; node 0 rejected, 12.
    r.Run({"H:E", script}, "4\n9\n5\n1000\n300\n1\n0\n12\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The board address is typed in hexadecimal and logged in decimal: 300 becomes 768.
    EXPECT_TRUE(r.driver.Called("CanIsa 4 5 768"));
    EXPECT_EQ(r.driver.createdProtocol, PROTOCOL_CAN_ALTID);
    EXPECT_EQ(r.driver.upload.nodeId, 12);
    EXPECT_TRUE(r.Has("Please enter the CAN_Baudrate (1..6) \n1:   20 kBaud\n"));
    EXPECT_TRUE(r.Has("ID selection. DURMAKO(1) or CANOPEN(2): "));
    EXPECT_EQ(r.driver.calls.back(), "CloseCan");
}

TEST(LoaderFlow, CanDriverFailureComesBeforeSchemeAndNode)
{
    LoaderRun r;
    const std::string script = r.Script("job", "B:4\nI:5\nX:300\n");
    // The script gives neither scheme nor node, so both questions would appear if the loader got
    // past the failed open.
    r.driver.openResult = 0xA003;
    r.Run({"H:E", script, ")"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("Configured baudrate id  4\nCAN-interrupt-number: 5\nCAN-board-address: 300\n"));
    EXPECT_FALSE(r.Has("ID selection"));
    EXPECT_FALSE(r.Has("node-id"));
    EXPECT_TRUE(r.Has("ERROR CAN-Class! ERROR: Driver DLL not found!\n"));
}

TEST(LoaderFlow, DongleWithGivenSchemeAndNode)
{
    LoaderRun r;
    // H:1 in the script is the parallel port, while H:E as an argument picks the language. P:2
    // selects CANopen and K:7 the node, so neither is asked.
    const std::string script = r.Script("job", "B:6\nH:1\nP:2\nK:7\nZ:9\nN:a.b\nL:0:0\nW:1\nV:1\n");
    // Both "#" and "$" are given, and the dongle is the channel that gets opened.
    r.Run({"H:E", "#", "$", script});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.driver.Called("CanDongle 6 1"));
    EXPECT_TRUE(r.Has("Parallel-port for the CAN-dongle: 1\nID selection: CANOPEN\nKonfigurierte Knotennummer: 7\n"));
    EXPECT_EQ(r.driver.upload.real, 1);
    EXPECT_EQ(r.driver.createdProtocol, PROTOCOL_CANOPEN);
}

TEST(LoaderFlow, SerialRunsAt115200OnlyBySwitch)
{
    LoaderRun r;
    // Z:2 ends the run early, but only after the open and create calls that this test looks at.
    const std::string script = r.Script("job", "D:5\nC:2\nZ:2\n");
    r.Run({"H:E", "#", "!", "+", script, ")"});
    // The driver gets the speed as a number 7 above the one in the script: 5 becomes 12 here, and
    // the typed 3 below becomes 10.
    EXPECT_TRUE(r.driver.Called("V24 2 12"));
    EXPECT_TRUE(r.driver.Called("Create 3 1 1"));

    LoaderRun typed;
    const std::string s2 = typed.Script("job", "Z:2\n");
    // Without the switches speed 5 is refused and 3 is taken; then port 9 is refused and 1 is
    // taken.
    typed.Run({"H:E", "#", s2, ")"}, "5\n3\n9\n1\n");
    EXPECT_TRUE(typed.driver.Called("V24 1 10")) << typed.output;
    EXPECT_TRUE(typed.Has("Please enter the V24-baudrate (1..4) \n1:   9600 Baud\n"));
}

TEST(LoaderFlow, EthernetUsesTheDefaultAddressWithoutAsking)
{
    LoaderRun r;
    const std::string script = r.Script("job", "Z:2\n");
    // Nothing is typed, so a question for the address would find no answer; the default has to be
    // used silently.
    r.Run({"H:E", "&", script, ")"});
    EXPECT_TRUE(r.driver.Called(std::string("Ethernet ") + kDefaultIpAddress));
    EXPECT_EQ(r.driver.createdProtocol, PROTOCOL_ETHERNET);
    EXPECT_EQ(r.driver.calls.back(), "CloseEthernet");
}

TEST(LoaderFlow, PeakAsksBaudOnly)
{
    LoaderRun r;
    const std::string script = r.Script("job", "Z:2\nP:1\nK:3\n");
    // Scheme and node come from the script, so the one typed line must be used up by the speed.
    r.Run({"H:E", "(", script, ")"}, "5\n");
    EXPECT_TRUE(r.driver.Called("CanPeak 5 0"));
    EXPECT_EQ(r.driver.calls.back(), "CloseCan");
}

}  // namespace
}  // namespace fwldr
