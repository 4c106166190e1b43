// Switches, configuration scripts, KONFIG.CFG and the classification of
// command-line arguments.
#include "LoaderSettings.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace fwldr {
namespace {

using test::TempDir;

// Applies arguments in order to freshly initialised settings and stops at the first error, as a
// command line would. What was set before the error stays in the result, and `status` may be left
// out.
LoaderSettings Apply(const std::vector<std::string>& args, uint16_t* status = nullptr)
{
    LoaderSettings s;
    InitSettings(s);
    uint16_t st = 0;
    for (const std::string& a : args) {
        if (st != 0) break;
        st = ApplyArgument(s, a);
    }
    if (status) *status = st;
    return s;
}

// One table row. The name becomes part of the gtest test name, so it must be unique and made of
// letters and digits.
struct SwitchCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const LoaderSettings&)> check;
};

// gtest finds this by argument-dependent lookup and prints the name; without it a failure would
// show the raw bytes of the struct. It has to stay in the namespace of the type.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SwitchTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTable, GivesTheSettings)
{
    const SwitchCase& c = GetParam();
    // Starts at a value that is not success, so the check below passes only if Apply has written
    // the status.
    uint16_t status = 0xFFFF;
    const LoaderSettings s = Apply(c.args, &status);
    EXPECT_EQ(status, 0);
    c.check(s);
}

// Argument order matters in these rows. Numeric switches generally keep their first value, so A:8
// before A:3 gives 8, whereas for language, transport and script name the last one wins. For some
// switches a zero or unset value does not count as the first one: F:0 followed by F:40 gives 0x40.
// Decimal values keep their low 16 bits, 65537 becoming 1.
const SwitchCase kSwitchCases[] = {
    {"LetterIsCaseFree", {"a:8"}, [](const LoaderSettings& s) { EXPECT_EQ(s.firstSector, 8); }},
    {"FirstValueWins", {"A:8", "A:3"}, [](const LoaderSettings& s) { EXPECT_EQ(s.firstSector, 8); }},
    {"RemarkAfterNumber", {"K:12 node of the test rig"}, [](const LoaderSettings& s) { EXPECT_EQ(s.nodeId, 12); }},
    {"DecimalKeepsLow16Bits", {"A:65537"}, [](const LoaderSettings& s) { EXPECT_EQ(s.firstSector, 1); }},
    {"FileNameCutAtSemicolon",
     {"N:/fw/app.hex ; remark"},
     [](const LoaderSettings& s) {
         // The name ends at the semicolon, and the blank left in front of it is trimmed too.
         EXPECT_EQ(s.fileName, "/fw/app.hex");
         EXPECT_TRUE(s.IsSet('N'));
     }},
    {"EmptyFileNameLeavesNUnset",
     {"N: ;x", "N:later.hex"},
     [](const LoaderSettings& s) { EXPECT_EQ(s.fileName, "later.hex"); }},
    {"FileNameKeepsLeadingBlanks",
     {"N:  a b.bin\t\r"},
     [](const LoaderSettings& s) { EXPECT_EQ(s.fileName, "  a b.bin"); }},
    {"AddressWithColon",
     {"L:8000:0000"},
     [](const LoaderSettings& s) {
         EXPECT_EQ(s.segment, 0x8000);
         EXPECT_EQ(s.offset, 0);
     }},
    {"AddressWithAnySeparator",
     {"L:1000-5000"},
     [](const LoaderSettings& s) {
         // The character between the two hex fields is not checked, so a dash works like a colon.
         EXPECT_EQ(s.segment, 0x1000);
         EXPECT_EQ(s.offset, 0x5000);
     }},
    {"ShortAddressGivesOffsetZero",
     {"L:12"},
     [](const LoaderSettings& s) {
         // A value too short to hold an offset is still accepted and counts as given; the missing
         // part is zero.
         EXPECT_EQ(s.segment, 0x12);
         EXPECT_EQ(s.offset, 0);
         EXPECT_TRUE(s.IsSet('L'));
     }},
    {"UsbPatternBlanks", {"O:Dev!One"}, [](const LoaderSettings& s) { EXPECT_EQ(s.usbNamePattern, "Dev One"); }},
    {"SchemeAltId", {"P:1"}, [](const LoaderSettings& s) { EXPECT_EQ(s.protocol, PROTOCOL_CAN_ALTID); }},
    {"SchemeCanOpen", {"P:2"}, [](const LoaderSettings& s) { EXPECT_EQ(s.protocol, PROTOCOL_CANOPEN); }},
    {"SchemeZeroIsCanOpen", {"P:0", "P:1"}, [](const LoaderSettings& s) { EXPECT_EQ(s.protocol, PROTOCOL_CANOPEN); }},
    {"OffsetFirstValueWins", {"J:18100", "J:0"}, [](const LoaderSettings& s) { EXPECT_EQ(s.fileOffset, 0x18100); }},
    {"OffsetUnsetDoesNotBlock", {"J:FFFFFFFF", "J:20"}, [](const LoaderSettings& s) { EXPECT_EQ(s.fileOffset, 0x20); }},
    {"ModeZeroDoesNotBlock", {"M:0", "M:2"}, [](const LoaderSettings& s) { EXPECT_EQ(s.mParam, 2); }},
    {"Zorb5KeepsFirstNonzero",
     {"Q:1", "Q:2"},
     [](const LoaderSettings& s) {
         // Q: skips no nonzero value, and it must not spill into the fields filled by M: and R:.
         EXPECT_EQ(s.zorb5, 1);
         EXPECT_EQ(s.mParam, 0);
         EXPECT_EQ(s.rParam, 0u);
     }},
    {"SlotZeroDoesNotBlock", {"F:0", "F:40"}, [](const LoaderSettings& s) { EXPECT_EQ(s.mbSlot, 0x40); }},
    {"RequestParamEightHexDigits", {"R:123456789"}, [](const LoaderSettings& s) { EXPECT_EQ(s.rParam, 0x12345678u); }},
    {"Baud38400", {"D:3"}, [](const LoaderSettings& s) { EXPECT_EQ(s.v24Baud, 10); }},
    {"BaudOtherIs9600", {"D:9"}, [](const LoaderSettings& s) { EXPECT_EQ(s.v24Baud, 7); }},
    {"LanguageLastWins", {"H:D", "H:E"}, [](const LoaderSettings& s) { EXPECT_EQ(s.language, 1); }},
    {"LanguageGerman", {"H:E", "h:d"}, [](const LoaderSettings& s) { EXPECT_EQ(s.language, 0); }},
    {"DigitHIsParallelPort",
     {"H:2"},
     [](const LoaderSettings& s) {
         // H: has two uses: a letter chooses the language, a digit the parallel port. A digit
         // leaves the language at 0, German.
         EXPECT_EQ(s.lptPort, 2);
         EXPECT_EQ(s.language, 0);
     }},
    {"StayInLoader", {"V:1"}, [](const LoaderSettings& s) { EXPECT_EQ(s.stayInLoader, 1); }},
    {"LeaveLoader", {"V:j", "V:1"}, [](const LoaderSettings& s) { EXPECT_EQ(s.stayInLoader, 0); }},
    {"ByteCountHex", {"W:1f00"}, [](const LoaderSettings& s) { EXPECT_EQ(s.byteCount, 0x1f00u); }},
    {"HexPrefix", {"X:0x300"}, [](const LoaderSettings& s) { EXPECT_EQ(s.boardAddress, 0x300); }},
    {"FlashStart4Digits", {"S:A00012"}, [](const LoaderSettings& s) { EXPECT_EQ(s.flashStart, 0xA000); }},
    {"IpAddressWord", {"Y:10.1.2.3 device"}, [](const LoaderSettings& s) { EXPECT_EQ(s.ipAddress, "10.1.2.3"); }},
    {"DefaultIpAddress", {}, [](const LoaderSettings& s) { EXPECT_EQ(s.ipAddress, kDefaultIpAddress); }},
    {"BaudDigit", {"B:5"}, [](const LoaderSettings& s) { EXPECT_EQ(s.canBaudId, 5); }},
    {"NoNumberCountsAsSet",
     {"K:x", "K:5"},
     [](const LoaderSettings& s) {
         // Text that is no number yields 0 yet marks the switch as set, so the later K:5 is
         // ignored.
         EXPECT_EQ(s.nodeId, 0);
         EXPECT_TRUE(s.IsSet('K'));
     }},
    {"GAndUIgnored", {"G:1", "U:1"}, [](const LoaderSettings& s) { EXPECT_EQ(s.status, 0); }},
    {"FunctionCode", {"Z:7"}, [](const LoaderSettings& s) { EXPECT_EQ(s.functionCode, 7); }},
    // One-character switches and the script name.
    {"LastTransportWins", {"#", "$"}, [](const LoaderSettings& s) { EXPECT_EQ(s.transport, TRANSPORT_CAN_DONGLE); }},
    {"UsbAndFlags",
     {"=", "!", "+", "%", ")"},
     [](const LoaderSettings& s) {
         // The one-character switches set independent fields, so they can be combined in one
         // command line.
         EXPECT_EQ(s.transport, TRANSPORT_USB);
         EXPECT_TRUE(s.fastProtocol);
         EXPECT_TRUE(s.noTimeout);
         EXPECT_TRUE(s.shortOutput);
         EXPECT_TRUE(s.noKeyAfterError);
     }},
    {"DefaultTransportIsIsa", {"?x"}, [](const LoaderSettings& s) { EXPECT_EQ(s.transport, TRANSPORT_CAN_ISA); }},
    {"EthernetBothSigns", {"@"}, [](const LoaderSettings& s) { EXPECT_EQ(s.transport, TRANSPORT_ETHERNET); }},
    {"DriveLetterPathIsScript",
     {"C:\\work\\job"},
     [](const LoaderSettings& s) { EXPECT_EQ(s.scriptName, "C:\\work\\job"); }},
    {"SwitchCIsNotScript",
     {"C:1"},
     [](const LoaderSettings& s) {
         // Compare the row above: a backslash after "C:" makes it a drive path and so a script
         // name, while a digit makes it the COM port switch.
         EXPECT_EQ(s.comPort, 1);
         EXPECT_EQ(s.scriptName, "");
     }},
    {"DigitFirstIsScript", {"1:A"}, [](const LoaderSettings& s) { EXPECT_EQ(s.scriptName, "1:A"); }},
    {"LastScriptWins", {"first", "./second"}, [](const LoaderSettings& s) { EXPECT_EQ(s.scriptName, "./second"); }},
    {"AbsolutePathIsScript",
     {"/opt/qz/QZ9_FirmLoad/rd_bin"},
     [](const LoaderSettings& s) { EXPECT_EQ(s.scriptName, "/opt/qz/QZ9_FirmLoad/rd_bin"); }},
    {"OtherArgumentsIgnored",
     {"_x", "-x", "=="},
     [](const LoaderSettings& s) {
         // These match neither a switch nor a script name and are dropped without an error. "=="
         // is not the USB switch, since that must stand alone.
         EXPECT_EQ(s.scriptName, "");
         EXPECT_EQ(s.transport, TRANSPORT_CAN_ISA);
     }},
};

// gtest refuses duplicate or malformed names when it registers the tests, so a bad row name stops
// the whole program and not just its own case.
INSTANTIATE_TEST_SUITE_P(Switches, SwitchTable, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Arguments, OverLongArgumentIsRefused)
{
    uint16_t status = 0;
    // "N:" plus 254 characters makes 256, one over the limit. K:2 after it is not reached, because
    // Apply stops at the error.
    const LoaderSettings s = Apply({"K:1", "N:" + std::string(254, 'a'), "K:2"}, &status);
    EXPECT_EQ(status, kErrWrongParameters);
    EXPECT_EQ(s.fileName, "");

    // 2 + 253 = 255 characters is the longest argument accepted. The limit holds for script names
    // as well, as the 256 plain characters below show.
    Apply({"N:" + std::string(253, 'a')}, &status);
    EXPECT_EQ(status, 0);
    Apply({std::string(256, 'x')}, &status);
    EXPECT_EQ(status, kErrWrongParameters);
}

TEST(Arguments, EarlyLanguageSwitch)
{
    EXPECT_TRUE(IsEarlyLanguageSwitch("H:E"));
    EXPECT_TRUE(IsEarlyLanguageSwitch("h:d"));
    EXPECT_FALSE(IsEarlyLanguageSwitch("H:2"));
    EXPECT_FALSE(IsEarlyLanguageSwitch("H:"));
    // A byte above 0x7F is negative where char is signed, so it must not be mistaken for a letter
    // or index a character table unconverted.
    EXPECT_FALSE(IsEarlyLanguageSwitch("H:\xC4"));
    EXPECT_FALSE(IsEarlyLanguageSwitch("K:E"));
}

TEST(TrimValueTest, CutsAndTrims)
{
    std::string out = "old";
    // When nothing is left before the semicolon the result is false and the output keeps its old
    // content. That is what lets an empty N: leave the name open for a later one.
    EXPECT_FALSE(TrimValue(" \t;abc", out));
    EXPECT_EQ(out, "old");
    // Trailing control characters and blanks go, but bytes above 0x7F stay, as they may be part of
    // a letter.
    EXPECT_TRUE(TrimValue("x\xE4\x01 ", out));
    EXPECT_EQ(out, "x\xE4");
    // A name in UTF-8 is taken whole: its last letter's bytes are no junk.
    EXPECT_TRUE(TrimValue("fw_\xC3\xA9\r\n", out));
    EXPECT_EQ(out, "fw_\xC3\xA9");
    EXPECT_TRUE(TrimValue("fw_\xC3\xA9 ;comment", out));
    EXPECT_EQ(out, "fw_\xC3\xA9");
}

// ---- scripts --------------------------------------------------------------

struct ScriptCase {
    // As in the switch table, this becomes part of the test name and must be unique.
    const char* name;
    std::vector<std::string> args;  // command line, read before the script
    std::string script;
    std::function<void(const LoaderSettings&)> check;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptTable : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTable, GivesTheSettings)
{
    const ScriptCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Write("job.DAT", c.script);
    // The command line is applied first and the script afterwards to the same settings, so a value
    // given on the command line is already set when the script names it again.
    LoaderSettings s = Apply(c.args);
    EXPECT_EQ(ReadDatFile(s, path), 0);
    c.check(s);
}

// Only lines that begin with a switch in the first column count; comments, indented lines and free
// text are passed over. An over-long comment is skipped up to its line end, so the N:x inside it
// is not read as a line of its own. The last row is the longest switch line accepted: 2 + 96
// characters and the line feed make 99.
const ScriptCase kScriptCases[] = {
    {"CommandLineWins", {"K:5"}, "K:12\n", [](const LoaderSettings& s) { EXPECT_EQ(s.nodeId, 5); }},
    {"ScriptFillsTheRest",
     {"K:5"},
     "K:12\nA:3\n",
     [](const LoaderSettings& s) {
         // The first-value rule works switch by switch: K stays as typed, while A, absent from the
         // command line, comes from the script.
         EXPECT_EQ(s.nodeId, 5);
         EXPECT_EQ(s.firstSector, 3);
     }},
    {"CommentAndIndentedLineSkipped",
     {},
     ";K:5\n K:6\n\n\nfree text\nK:7\n",
     [](const LoaderSettings& s) { EXPECT_EQ(s.nodeId, 7); }},
    {"CrLfLineEnds",
     {},
     "N:app.hex\r\nZ:1\r\n",
     [](const LoaderSettings& s) {
         // The carriage return is trimmed from the value; left in, it would become part of the
         // file name.
         EXPECT_EQ(s.fileName, "app.hex");
         EXPECT_EQ(s.functionCode, 1);
     }},
    {"LanguageLastOccurrence", {"H:D"}, "H:E\n", [](const LoaderSettings& s) { EXPECT_EQ(s.language, 1); }},
    {"EmptyNameLineLeavesLaterOne",
     {},
     "N: ; nothing yet\nN:real.bin\n",
     [](const LoaderSettings& s) { EXPECT_EQ(s.fileName, "real.bin"); }},
    {"LastLineWithoutLineEnd", {}, "K:9", [](const LoaderSettings& s) { EXPECT_EQ(s.nodeId, 9); }},
    {"EmptyFileSetsNothing", {}, "", [](const LoaderSettings& s) { EXPECT_FALSE(s.IsSet('K')); }},
    {"TwoCharacterLineSkipped", {}, "K:", [](const LoaderSettings& s) { EXPECT_FALSE(s.IsSet('K')); }},
    {"LongCommentSkippedWhole",
     {},
     ";" + std::string(150, '-') + " N:x\nN:y\n",
     [](const LoaderSettings& s) { EXPECT_EQ(s.fileName, "y"); }},
    {"LineOf99WithLineEnd",
     {},
     "N:" + std::string(96, 'f') + "\n",
     [](const LoaderSettings& s) { EXPECT_EQ(s.fileName, std::string(96, 'f')); }},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTable, ::testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Script, MissingFileIsReported)
{
    TempDir dir;
    LoaderSettings s;
    // A missing script is an error with its own code, unlike a missing KONFIG.CFG, which leaves
    // the defaults in place.
    EXPECT_EQ(ReadDatFile(s, dir.Path() + "none.DAT"), kErrScriptNotFound);
}

TEST(Script, OverLongSwitchLineIsRefused)
{
    TempDir dir;
    // "N:" plus 97 characters and the line feed make 100, one more than the longest line accepted.
    // The line is refused and not cut short, K:3 before it remains applied, and A:4 after it is
    // not read, so a failed read leaves the settings partly filled.
    const std::string path = dir.Write("long.DAT", "K:3\nN:" + std::string(97, 'f') + "\nA:4\n");
    LoaderSettings s;
    EXPECT_EQ(ReadDatFile(s, path), kErrWrongParameters);
    EXPECT_EQ(s.nodeId, 3);
    EXPECT_EQ(s.fileName, "");
    EXPECT_FALSE(s.IsSet('A'));
}

TEST(Script, ExtensionInOtherCaseIsFound)
{
    TempDir dir;
    dir.Write("rd_bin.dat", "K:4\n");
    LoaderSettings s;
    // The script is asked for as .DAT but stored as .dat, which matters on a file system that
    // distinguishes case.
    EXPECT_EQ(ReadDatFile(s, dir.Path() + "rd_bin.DAT"), 0);
    EXPECT_EQ(s.nodeId, 4);
}

// ---- KONFIG.CFG -------------------------------------------------------------

struct KonfigCase {
    const char* firstLine;
    // 1 is English and 0 German, the same values the H: switch sets.
    int language;
};

void PrintTo(const KonfigCase& c, std::ostream* os) { *os << '"' << c.firstLine << '"'; }

class KonfigTable : public ::testing::TestWithParam<KonfigCase> {};

TEST_P(KonfigTable, LanguageLine)
{
    TempDir dir;
    // The second line would select English, so the cases expecting 0 also prove that nothing after
    // the first line is read.
    dir.Write("KONFIG.CFG", std::string(GetParam().firstLine) + "\nL:E\n");
    LoaderSettings s;
    ReadKonfigCfg(s, dir.Path());
    EXPECT_EQ(s.language, GetParam().language) << GetParam().firstLine;
}

// The language letter is taken from the third character whatever the second one is: "L E" works,
// while "LE" has no third character and leaves German. Case does not matter, and a leading
// semicolon disables the line.
INSTANTIATE_TEST_SUITE_P(Konfig, KonfigTable,
                         ::testing::Values(KonfigCase{"L:E", 1}, KonfigCase{"l:e", 1}, KonfigCase{"L E", 1},
                                           KonfigCase{"LE", 0}, KonfigCase{"L:D", 0}, KonfigCase{"; L:E", 0},
                                           KonfigCase{"", 0}));

TEST(Konfig, MissingFileLeavesGerman)
{
    TempDir dir;
    LoaderSettings s;
    // Reading an absent file is no error; the language just keeps its default.
    ReadKonfigCfg(s, dir.Path());
    EXPECT_EQ(s.language, 0);
}

TEST(Konfig, OnlyTheLoadersOwnFileCounts)
{
    TempDir dir;
    // The name differs from KONFIG.CFG in case alone, so it must not be matched the way script
    // extensions are. The test needs a file system that distinguishes case.
    dir.Write("Konfig.Cfg", "L:E\n");  // the settings file of the GUI program
    LoaderSettings s;
    ReadKonfigCfg(s, dir.Path());
    EXPECT_EQ(s.language, 0);
}

}  // namespace
}  // namespace fwldr
