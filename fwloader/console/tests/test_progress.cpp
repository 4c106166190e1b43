// Progress lines of HEX and binary downloads and the dump of an upload.
#include "Progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace fwldr {
namespace {

// A converted HEX record as the download library hands it over.
std::vector<unsigned char> Record(uint16_t loadOffset, unsigned char type, uint16_t value = 0)
{
    // Offset and value are stored low byte first: Record(0x4000, 0) carries 0x00, 0x40 as its
    // third and fourth bytes. The types are those of Intel HEX: 0 data, 1 end, 2 extended segment
    // address, 4 extended linear address.
    return {0x02,
            0x00,
            static_cast<unsigned char>(loadOffset & 0xFF),
            static_cast<unsigned char>(loadOffset >> 8),
            type,
            static_cast<unsigned char>(value & 0xFF),
            static_cast<unsigned char>(value >> 8)};
}

TEST(HexProgress, MarksEvery16KilobytesFromAddressZero)
{
    ProgressPrinter p;
    // With firstCall set, the first HEX mark is preceded by a line feed. A printer left at its
    // defaults, like `q` in the next test, prints the mark without one.
    p.State().firstCall = 1;
    std::string out;
    for (uint32_t address = 0; address < 0x9000; address += 0x10) {
        // The temporary record lives until the end of the full expression, long enough for the
        // call. Address 0 itself gives no mark; 0x4000 and 0x8000 do, shown divided by 16.
        out += p.HexProgress(Record(static_cast<uint16_t>(address), 0).data());
    }
    EXPECT_EQ(out, "\n *  400H *  800H");
}

TEST(HexProgress, AddressRecordsMarkAtOnceAndAddUp)
{
    ProgressPrinter p;
    p.State().firstCall = 1;
    // A linear value of 1 means 1 * 65536 = 0x10000, shown as 1000H.
    EXPECT_EQ(p.HexProgress(Record(0, 4, 1).data()), "\n * 1000H");
    ProgressPrinter q;
    // A segment value of 0x1000 means 0x1000 * 16 = 0x10000. The linear record that follows does
    // not replace it but adds another 0x10000, giving 2000H.
    EXPECT_EQ(q.HexProgress(Record(0, 2, 0x1000).data()), " * 1000H");
    EXPECT_EQ(q.HexProgress(Record(0, 4, 1).data()), " * 2000H");
    // extLinear * 65536 + extSegment * 16 + offset
    EXPECT_EQ(q.GetHexAddress(0x4000), (0x10000u + 0x10000u + 0x4000u) >> 4);
    // 0x20000 + 0x3FF0 is still inside the 16 KB already marked; the next record reaches 0x24000
    // and prints 2400H.
    EXPECT_EQ(q.HexProgress(Record(0x3FF0, 0).data()), "");
    EXPECT_EQ(q.HexProgress(Record(0x4000, 0).data()), " * 2400H");
    EXPECT_EQ(q.HexProgress(Record(0, 1).data()), "");  // end record
}

TEST(HexProgress, WideAddressesPrintInFull)
{
    ProgressPrinter p;
    // 0x0800 * 65536 + 0x10 = 0x08000010, divided by 16 is 0x800001. The record's own offset
    // counts as well, and the number is not cut to four digits.
    EXPECT_EQ(p.HexProgress(Record(0x10, 4, 0x0800).data()), " * 800001H");
}

TEST(BinProgress, MarksEachNewKilobyte)
{
    ProgressPrinter p;
    p.State().firstCall = 1;
    std::string out;
    // The argument counts units of 256 bytes: 4 is 0x400, 7 is 0x700 and still in the same
    // kilobyte, 8 is 0x800. Zero gives no mark, and firstCall adds no line feed here.
    for (uint16_t word : {0, 4, 7, 8}) out += p.BinProgress(word);
    EXPECT_EQ(out, " *   400 *   800");
    EXPECT_EQ(p.BinProgress(8), "");
    EXPECT_EQ(p.BinProgress(0x1000), " *100000");
}

TEST(UploadDump, TwentyBytesFromAnOddAddress)
{
    ProgressPrinter p;
    p.State().firstCall = 1;
    const std::string data = "ABCDEFGHIJKLMNOPQRST";
    const std::string out =
        p.UploadDump(reinterpret_cast<const unsigned char*>(data.data()), 20, true, false, 0x1000, 5);
    // Offset 5 leaves five placeholder columns, so the first line takes 11 bytes and the second
    // the other 9. The final piece pads its line to full width.
    EXPECT_EQ(out, "\n1000:0000  .. .. .. .. .. 41 42 43  44 45 46 47 48 49 4a 4b   .....ABCDEFGHIJK"
                   "\n1000:0010  4c 4d 4e 4f 50 51 52 53  54                        LMNOPQRST       ");
}

TEST(UploadDump, PiecesContinueTheLine)
{
    ProgressPrinter p;
    p.State().firstCall = 1;
    const unsigned char a[] = {0x00, 0x20, 0x7E, 0xFF, 0x80};
    const unsigned char b[] = {0x31, 0x32, 0x33};
    // The third argument tells whether this is the last piece. Start address and offset are
    // repeated unchanged for the second piece; the position comes from the printer's state. Eight
    // placeholders plus 5 and 3 bytes fill the row exactly.
    std::string out = p.UploadDump(a, 5, false, false, 0x2000, 0xA7F8);
    out += p.UploadDump(b, 3, true, false, 0x2000, 0xA7F8);
    // Start in the ninth column: one extra blank between the eighth and ninth.
    EXPECT_EQ(out, "\n2000:a7f0  .. .. .. .. .. .. .. ..  00 20 7e ff 80 31 32 33   ..........~.\x80"
                   "123");
}

TEST(UploadDump, EndAfterTheEighthColumnKeepsTheAsciiColumnAligned)
{
    ProgressPrinter p;
    p.State().firstCall = 1;
    std::vector<unsigned char> data(24, 0x41);
    const std::string out = p.UploadDump(data.data(), 24, true, false, 0, 0);
    // The search starts at 1 to skip the line feed that opens the dump.
    const std::size_t second = out.find('\n', 1);
    ASSERT_NE(second, std::string::npos);
    const std::string line1 = out.substr(1, second - 1);
    const std::string line2 = out.substr(second + 1);
    EXPECT_EQ(line1.size(), line2.size());
    EXPECT_EQ(line2, "0000:0010  41 41 41 41 41 41 41 41                            AAAAAAAA        ");
}

TEST(UploadDump, AddressAboveBitNineteenIsNotShown)
{
    ProgressPrinter p;
    p.State().firstCall = 1;
    const unsigned char b[] = {0x55};
    // 0xF000 * 16 + 0x10 = 0xF0010, printed as f000:0010. The 11 characters compared are the line
    // feed, the address and one blank.
    EXPECT_EQ(p.UploadDump(b, 1, false, false, 0xF000, 0x0010).substr(0, 11), "\nf000:0010 ");
}

TEST(UploadDump, ShortOutputCountsKilobytes)
{
    ProgressPrinter p;
    p.State().firstCall = 1;
    std::vector<unsigned char> piece(1024, 0);
    std::string out;
    out += p.UploadDump(piece.data(), 1024, false, true, 0, 0);
    out += p.UploadDump(piece.data(), 1024, false, true, 0, 0);
    out += p.UploadDump(piece.data(), 1024, true, true, 0, 0);
    // The marks give the start of each 1024-byte piece, beginning with 0, unlike the download
    // marks. The end of the data at 0xC00 adds none.
    EXPECT_EQ(out, " *     0 *   400 *   800");
}

}  // namespace
}  // namespace fwldr
