// Manual mode's diagnostics without windows: the dump's lines and file, the trace lines and the
// trace log's numbering, the error entries' cells and the error-buffer read's texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "manual/Diagnostic.h"
#include "manual/ErrorBuffer.h"
#include "manual/TraceLog.h"
#include "texts/Conversions.h"

namespace {

// The low byte goes first whatever the host's order, so the tests fix the records' byte layout
// themselves: 0x8001 is stored as 01 80.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Shifts by 0, 8, 16 and 24 bits, low byte first. Negative values come in through a cast to
// uint32_t and keep their two's complement: -3 is stored as FD FF FF FF.
void Put32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

// Cuts the text at each CR LF and drops the line ends. A rest without CR LF is not returned as a
// line but fails the check below, because `start` then stops short of the end. An empty text gives
// no lines and passes.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

// Reads in binary mode so that CR LF arrives unchanged. A file that cannot be opened gives an
// empty string and no failure of its own; the comparison in the caller has to catch it.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a fresh folder of its own, so no dump or log from an earlier test can influence
// file replacement or line numbering.
class TempFolder : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/qz_diag_XXXXXX";
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // `dir` can be taken from it only after the call.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // The open log is state shared by the whole program. Closing it here, before the folder
        // goes, keeps a test that stops halfway, or ends with its log open, from handing that log
        // to the next test.
        CloseTraceLog();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void Write(const std::string& name, const std::string& content)
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // content is in the file before the code under test opens it.
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
    }
};

}  // namespace

// ---- the service dump ----

TEST(DiagnosticDump, LineCountFollowsTheSampleCountUpTo4000)
{
    // The count is the 16-bit value at byte 2 of the record. A count of 0 still gives one line,
    // and everything above 4000 is cut to 4000 lines.
    for (auto [count, lines] : {std::pair{0, 1}, {1, 1}, {2, 2}, {4000, 4000}, {4001, 4000}, {65535, 4000}}) {
        DiagnosticRecord r;
        Put16(r.Bytes + 2, uint16_t(count));
        const auto text = Lines(FormatDiagnosticLines(r));
        ASSERT_EQ(int(text.size()), lines) << count;
        // Lines are numbered from 0 in four digits, so the last one carries the line count less
        // one: 2 lines end with 0001, 4000 lines with 3999.
        EXPECT_EQ(text.back().substr(0, 4), lines == 4000 ? "3999" : lines == 2 ? "0001" : "0000");
    }
}

TEST(DiagnosticDump, ValuesAreSignedRightAlignedAndWidenTheLine)
{
    // Two samples fill both ends of the number ranges. Series A and D take 4 bytes per sample, B
    // and C take 2, hence the different steps to the second sample.
    DiagnosticRecord r;
    Put16(r.Bytes + 2, 2);
    Put32(r.Bytes + DiagnosticRecord::kSeriesAOffset, uint32_t(-1));
    Put16(r.Bytes + DiagnosticRecord::kSeriesBOffset, 0x8000);
    Put16(r.Bytes + DiagnosticRecord::kSeriesCOffset, 0);
    Put32(r.Bytes + DiagnosticRecord::kSeriesDOffset, 123456);
    Put32(r.Bytes + DiagnosticRecord::kSeriesAOffset + 4, uint32_t(INT32_MIN));
    Put16(r.Bytes + DiagnosticRecord::kSeriesBOffset + 2, 0xFFFF);
    Put16(r.Bytes + DiagnosticRecord::kSeriesCOffset + 2, 32767);
    Put32(r.Bytes + DiagnosticRecord::kSeriesDOffset + 4, uint32_t(INT32_MAX));
    const auto lines = Lines(FormatDiagnosticLines(r));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0000      -1  -32768       0  123456");
    // Each value has a blank and then at least seven places. The eleven characters of -2147483648
    // overrun them, so the columns behind move right instead of the number being cut.
    EXPECT_EQ(lines[1], "0001 -2147483648      -1   32767 2147483647");
}

TEST_F(TempFolder, DumpFileReplacesAnOldFileAndAFailureWritesNothing)
{
    const std::string path = dir + "/dump.DAT";
    Write("dump.DAT", "old content that is longer than the new one ...........................");
    // WriteDiagnosticFile takes no record but reads this global one, so it has to be filled before
    // the call.
    TheDiagnosticRecord = DiagnosticRecord{};
    Put16(TheDiagnosticRecord.Bytes + 2, 3);
    ASSERT_TRUE(WriteDiagnosticFile(path));
    // The whole file is compared, so old text left in front of or behind the new lines would fail
    // here.
    EXPECT_EQ(ReadFile(path), FormatDiagnosticLines(TheDiagnosticRecord));
    EXPECT_FALSE(WriteDiagnosticFile(dir + "/missing/dump.DAT"));
    struct stat st {};
    EXPECT_NE(stat((dir + "/missing").c_str(), &st), 0) << "no folder is made";
}

// ---- trace lines ----

TEST(TraceLines, BothFormsWithColumnsAndRenumbering)
{
    // `function` is the number as the device reports it, `renumbered` what the entry holds after
    // formatting. With `member` set and two different angles, 1 becomes 3, 5 becomes 7, 2 becomes
    // 0 and 0 becomes -2; with equal angles 6 stays 6, and 0xFFFF stays as it is.
    struct Case {
        uint16_t function;
        int32_t first, second;
        uint8_t state, error;
        bool member;
        int32_t line;
        const char* memo;
        const char* file;
        uint16_t renumbered;
    };
    const Case cases[] = {
        {5, 1234, 1234, 0x08, 0x00, false, 0, "     0   5       12.34          OK",
         "     0     5      12.34          OK 00 ", 5},
        {1, -150, 30025, 0x10, 0xA5, true, 41, "    41   3       -1.50   300.25 KO",
         "    41     3      -1.50/  300.25 KO a5 ", 3},
        {5, 100, 200, 0x18, 0x01, true, 7, "     7   7        1.00     2.00 OK",
         "     7     7       1.00/    2.00 OK 01 ", 7},
        {2, 100, 200, 0x00, 0x00, true, 8, "     8   0        1.00     2.00 --",
         "     8     0       1.00/    2.00 -- 00 ", 0},
        {0, 100, 200, 0x00, 0x00, true, 9, "     9  -2        1.00     2.00 --",
         "     9    -2       1.00/    2.00 -- 00 ", 0xFFFE},
        {6, 500, 500, 0x08, 0x00, true, 10, "    10   6        5.00          OK",
         "    10     6       5.00          OK 00 ", 6},
        {0xFFFF, 500, 600, 0x08, 0x00, true, 11, "    11  -1        5.00          OK",
         "    11    -1       5.00          OK 00 ", 0xFFFF},
    };
    for (const Case& c : cases) {
        TTraceEntry e;
        e.FunctionNumber = c.function;
        e.ObjectValue = c.first;
        e.SecondObjectValue = c.second;
        e.StateBits = c.state;
        e.ErrorBits = c.error;
        // Formatting also writes the new function number back into the entry. That is why the
        // entry is built anew for each case and its number is checked after the call.
        const TraceLines lines = FormatTraceLines(e, c.line, c.member);
        EXPECT_EQ(lines.Memo, c.memo) << c.line;
        EXPECT_EQ(lines.File, c.file) << c.line;
        EXPECT_EQ(lines.Memo.size(), 34u);
        EXPECT_EQ(lines.File.size(), 39u);
        EXPECT_EQ(e.FunctionNumber, c.renumbered) << c.line;
    }
    TTraceEntry wide;
    wide.ObjectValue = 10000000;  // 100000 degrees
    // The seven digits of 1000000 overrun the six-place line number, while 100000.00 still fits
    // its column. The line grows rather than losing digits.
    EXPECT_GT(FormatTraceLines(wide, 1000000, false).File.size(), 39u);
}

TEST(TraceLines, NumberingAfterTheLastLine)
{
    const std::string line41 = "    41     3      -1.50/  300.25 KO a5 \r\n";
    struct Case {
        std::string text;
        int32_t next;
    } cases[] = {
        {"", 0},
        {"\r\n\r\n", 0},
        {"     7     5      12.34          OK 00 \r\n", 8},
        {"     0     5      12.34          OK 00 \r\n" + line41, 42},
        {"     0     5      12.34          OK 00 \r\nabc def\r\n", 0},
        {"     0     5      12.34          OK 00 \r\n    12      \r\n", 0},
        // A widened last line is still found by its line end.
        {"     0     5      12.34          OK 00 \r\n1000000     5  100000.00          OK 00 \r\n", 1000001},
        {"     3     5      12.34          OK 00 ", 4},
        // Numbering that cannot go on within the line number's range starts again at 0.
        {"2147483646     5      12.34          OK 00 \r\n", 2147483647},
        {"2147483647     5      12.34          OK 00 \r\n", 0},
        {"4294967296     5      12.34          OK 00 \r\n", 0},
        {"99999999999999999999     5      12.34          OK 00 \r\n", 0},
        {"    -5     5      12.34          OK 00 \r\n", 0},
    };
    // The next number is the last line's plus one, or 0 if that line cannot be read as a trace
    // line. After 2147483647 the sum would leave int32_t; 4294967296 cut to 32 bits would be 0 and
    // wrongly give 1, so the range must be checked before narrowing.
    for (const Case& c : cases) EXPECT_EQ(NextTraceLineNumber(c.text), c.next) << c.text;
}

TEST_F(TempFolder, TraceLogContinuesTheNumberingAndWritesEachLineAtOnce)
{
    TDatenPfad path;
    path.FilePath = dir + "/log.TRC";
    // Starts at a value that opening a new log does not give, so a call that leaves it unset is
    // noticed.
    int32_t next = -1;
    ASSERT_EQ(OpenTraceLog(path, next), 1);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(path.NewFile, 1);
    // The caller passes the line without its end; the log adds CR LF.
    EXPECT_EQ(AppendTraceLog("     0     5      12.34          OK 00 "), 1);
    EXPECT_EQ(ReadFile(path.FilePath), "     0     5      12.34          OK 00 \r\n") << "flushed at once";
    CloseTraceLog();
    EXPECT_EQ(AppendTraceLog("x"), 0) << "no log open";
    // Closing with no log open also returns 1, so the TearDown may close again without harm.
    EXPECT_EQ(CloseTraceLog(), 1);
    ASSERT_EQ(OpenTraceLog(path, next), 1);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(path.NewFile, 0);
    CloseTraceLog();
    path.FilePath = dir + "/missing/log.TRC";
    EXPECT_EQ(OpenTraceLog(path, next), 0);
    EXPECT_FALSE(TraceLogOpen());
}

TEST_F(TempFolder, TraceLogNeverWritesThroughAPlantedLink)
{
    // A link to another file, and one to a file that does not exist yet.
    Write("target.txt", "kept\r\n");
    ASSERT_EQ(::symlink((dir + "/target.txt").c_str(), (dir + "/link.TRC").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/absent.txt").c_str(), (dir + "/dangling.TRC").c_str()), 0);
    for (const char* name : {"link.TRC", "dangling.TRC"}) {
        TDatenPfad path;
        path.FilePath = dir + "/" + name;
        int32_t next = -1;
        EXPECT_EQ(OpenTraceLog(path, next), 0) << name;
        EXPECT_FALSE(TraceLogOpen()) << name;
        // A refused opening leaves no log behind: the result is 0 for "no log open", not -1 for a
        // failed write.
        EXPECT_EQ(AppendTraceLog("     0     5      12.34          OK 00 "), 0) << name;
    }
    EXPECT_EQ(ReadFile(dir + "/target.txt"), "kept\r\n");
    struct stat st {};
    // The file behind the dangling link must still be missing; opening through that link with
    // creation allowed would have made it.
    EXPECT_NE(::lstat((dir + "/absent.txt").c_str(), &st), 0) << "the link's target was not created";
}

TEST_F(TempFolder, TraceLogWriteFailureIsReported)
{
    TDatenPfad path;
    // On Linux this device can be opened but fails each write for lack of space. The opening
    // therefore succeeds and the failure shows up at the append, as -1.
    path.FilePath = "/dev/full";
    int32_t next = -1;
    ASSERT_EQ(OpenTraceLog(path, next), 1);
    EXPECT_EQ(AppendTraceLog("     0     5      12.34          OK 00 "), -1);
}

// ---- error entries ----

TEST(ErrorEntries, CellsOfTheEntryFields)
{
    ErrorBufferEntry e;
    uint8_t* b = e.Bytes;
    Put32(b, uint32_t(-3));
    // 90061001 ms is one day, one hour, one minute, one second and one millisecond, so each part
    // of the time cell shows a 1. The top bit set in the next four bytes must not alter that time.
    Put32(b + 4, 90061001u);
    Put32(b + 8, 0x80000000u);
    b[12] = 5;
    b[13] = 12;
    Put32(b + 14, 0x1234);
    Put32(b + 18, uint32_t(-150));
    Put32(b + 22, 0);
    Put32(b + 26, 123456);
    Put16(b + 30, 0x8001);
    Put16(b + 32, 0xAB);
    Put16(b + 34, 7);
    for (int i = 0; i < 8; ++i) b[36 + i] = uint8_t(i + 1);
    const auto cells = ErrorEntryCells(e);
    const char* const expected[11] = {"",
                                      "-3",
                                      "(01) 01:01:01.001",
                                      "0Ch",
                                      "007",
                                      "-1.50",
                                      "0.00",
                                      "1234.56",
                                      "10000000-00000001",
                                      "005-00001234-00AB",
                                      "01-02-03-04-05-06-07-08"};
    // Starts at 1: the first element of `expected` is a filler that is not compared.
    for (int c = 1; c < 11; ++c) EXPECT_EQ(Utf16ToUtf8(cells[c]), expected[c]) << c;
    EXPECT_TRUE(e.PowerOn());
    // 0xFFFF in this field stands for no number and shows as dashes, where 7 showed as 007.
    Put16(b + 34, 0xFFFF);
    Put16(b + 30, 0);
    EXPECT_EQ(Utf16ToUtf8(ErrorEntryCells(e)[4]), "---");
    EXPECT_EQ(Utf16ToUtf8(ErrorEntryCells(e)[8]), "00000000-00000000");
}

TEST(ErrorEntries, SourceNamesAndTimes)
{
    const std::pair<int, const char*> sources[] = {{0, "QZR"},      {1, "Inputs"},   {2, "PB Local"}, {3, "PB Table"},
                                                   {4, "PB 9"},     {5, "USB"},      {6, "Auto"},     {7, "Next Func"},
                                                   {8, "DN Local"}, {9, "DN Table"}, {10, "0Ah"},     {255, "FFh"}};
    // Codes 0 to 9 have names; the two tried above them, 10 and 255, show as two hex digits with
    // an h.
    for (auto [s, name] : sources) EXPECT_EQ(Utf16ToUtf8(ErrorSourceName(uint8_t(s))), name);
    EXPECT_EQ(Utf16ToUtf8(FormatErrorTime(0)), "(00) 00:00:00.000");
    // Days are the low 16 bits of the day count.
    EXPECT_EQ(Utf16ToUtf8(FormatErrorTime(uint64_t(65537) * 86400000ull + 999)), "(01) 00:00:00.999");
}
