// The boot loader seen from the wire: frames in, answers out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BootLoaderServer.h"
#include "HexText.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qzsim::BootFault;
using qzsim::BootLoaderServer;

// Takes ints so that character literals and computed values can stand in a frame without a
// narrowing error; each is cut to its low byte.
Bytes F(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
    return b;
}

std::string Hex(const Bytes& b) { return qzplatform::HexText(b); }

// The single answer to a frame, "" when there is none.
std::string Ask(BootLoaderServer& s, const Bytes& frame)
{
    auto answers = s.OnFrame(frame.data(), frame.size());
    EXPECT_LE(answers.size(), 1u);
    return answers.empty() ? "" : Hex(answers[0]);
}

// Segments of 7 data bytes which, with the command byte in front, make frames of 8 bytes.
BootLoaderServer::Options EightByte()
{
    BootLoaderServer::Options o;
    o.largeForm = false;
    o.blockSize = 7;
    return o;
}

TEST(BootServer, TakesValuesAndRefusesUnknownObjects)
{
    BootLoaderServer s;
    // A write carries the index in bytes 1 and 2, low byte first, the sub-index in byte 3 and the
    // value in bytes 4 to 7, also low byte first: 78 56 34 12 is 0x12345678. The answer 60 repeats
    // index and sub-index; a refusal starts with 80 and has its reason in byte 4.
    EXPECT_EQ(Ask(s, F({0x23, 0xFC, 0x30, 0, 0x78, 0x56, 0x34, 0x12})), "60 FC 30 00 00 00 00 00");
    EXPECT_EQ(s.RequestParameter(), 0x12345678u);
    EXPECT_EQ(Ask(s, F({0x23, 0xF2, 0x30, 0, 0, 0, 0, 0})), "80 F2 30 00 03 00 00 08");
    // A known index with a sub-index it does not take is refused with reason 4, while the unknown
    // index above gives reason 3.
    EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 2, 1, 0, 0, 0})), "80 F0 30 02 04 00 00 08");
    EXPECT_EQ(Ask(s, F({0x20, 0xF0, 0x30, 0, 0, 9, 0, 0})), "80 F0 30 00 03 00 00 08");  // no domain
    EXPECT_EQ(Ask(s, F({0x00, 1, 2, 3, 4, 5, 6, 7})), "80 00 00 00 01 00 00 08");        // no transfer
    EXPECT_EQ(Ask(s, F({0xA0, 0, 0, 0, 0, 0, 0, 0})), "");
}

TEST(BootServer, BinBlockInEightByteSegments)
{
    // The address goes as offset and segment, each low byte first: 0x1000 * 16 + 4 = 0x10004.
    BootLoaderServer s(EightByte());
    Ask(s, F({0x23, 0xF4, 0x30, 0, 0x40, 0, 0, 15}));
    Ask(s, F({0x23, 0xF5, 0x30, 0, 10, 0, 0, 0}));
    Ask(s, F({0x23, 0xF6, 0x30, 0, 0x04, 0, 0x00, 0x10}));  // 1000:0004
    EXPECT_EQ(Ask(s, F({0x20, 0xF7, 0x30, 0, 0, 9, 0, 0})), "60 F7 30 00 00 00 00 00");
    EXPECT_EQ(Ask(s, F({0x00, 1, 2, 3, 4, 5, 6, 7})), "20 00 00 00 00 00 00 00");
    // In the command byte 0x19, bit 4 is the toggle, bit 0 marks the last segment and bits 1 to 3
    // count the unused bytes: 7 - 4 leaves the three bytes 8, 9 and 10. The answer 30 repeats the
    // toggle.
    EXPECT_EQ(Ask(s, F({0x19, 8, 9, 10, 0, 0, 0, 0})), "30 00 00 00 00 00 00 00");
    // Reads one byte more than the 10 announced, to show that the padding of the last segment was
    // not written.
    EXPECT_EQ(Hex(s.flash.Read(0x10004, 11)), "01 02 03 04 05 06 07 08 09 0A FF");
    ASSERT_EQ(s.binBlocks.size(), 1u);
    EXPECT_FALSE(s.ApplicationRunning());  // bit 6 set: more blocks follow
}

TEST(BootServer, RefusesWrongToggleAndWrongLength)
{
    BootLoaderServer s(EightByte());
    Ask(s, F({0x23, 0xF5, 0x30, 0, 3, 0, 0, 0}));
    Ask(s, F({0x20, 0xF7, 0x30, 0, 0, 9, 0, 0}));
    // The first segment of a transfer has toggle 0, so 0x10 is refused with reason 7. That ends
    // the transfer, and the download has to be started again before the next segment.
    EXPECT_EQ(Ask(s, F({0x10, 1, 2, 3, 4, 5, 6, 7})), "80 F7 30 00 07 00 00 08");
    Ask(s, F({0x20, 0xF7, 0x30, 0, 0, 9, 0, 0}));
    // 0x07 marks the last segment with 3 unused bytes, so it brings 7 - 3 = 4.
    EXPECT_EQ(Ask(s, F({0x07, 1, 2, 3, 4, 0, 0, 0})), "80 F7 30 00 02 00 00 08");  // 4 bytes, 3 announced
}

TEST(BootServer, HexDomainFillsMemoryAndStartsTheApplication)
{
    BootLoaderServer s;
    Ask(s, F({0x23, 0xF0, 0x30, 0, 0x01, 0, 0, 0}));
    Ask(s, F({0x20, 0xF1, 0x30, 0, 0, 9, 0, 0}));
    // :020000040801 / :0400100012345678 / :00000001
    EXPECT_EQ(Ask(s, F({0x00, ':', 2, 0, 0, 4, 0x01, 0x08})), "20 00 00 00 00 00 00 00");
    // The records travel as binary after the colon, without a checksum and with addresses low byte
    // first: 01 08 above gives the upper half 0x0801, and 10 00 here the offset 0x0010, together
    // 0x08010010. In the large form a segment may be longer than 8 bytes, as this one is.
    EXPECT_EQ(Ask(s, F({0x10, ':', 4, 0x10, 0, 0, 0x12, 0x34, 0x56, 0x78})), "30 00 00 00 00 00 00 00");
    EXPECT_EQ(Ask(s, F({0x01, ':', 0, 0, 0, 1})), "20 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(s.flash.Read(0x08010010, 4)), "12 34 56 78");
    EXPECT_TRUE(s.ApplicationRunning());
    // Taking the leave also clears it, so the Restart expected at the end of this test must come
    // from the later request and not from this one.
    EXPECT_EQ(s.TakeLeave(), BootLoaderServer::Leave::Restart);
    // The application answers the next request with the start marker and restarts.
    EXPECT_EQ(Ask(s, F({0x23, 0xFC, 0x30, 0, 1, 0, 0, 0})), "60 FC 30 00 44 33 22 11");
    EXPECT_FALSE(s.ApplicationRunning());
    EXPECT_EQ(s.TakeLeave(), BootLoaderServer::Leave::Restart);
}

TEST(BootServer, UploadInLargeForm)
{
    BootLoaderServer s;
    // 70 bytes need two answers, since one holds 62 bytes of data after its command byte; the
    // remaining 8 show the end of the upload.
    Bytes data(70);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    s.flash.Write(0x15000, data.data(), data.size());
    Ask(s, F({0x23, 0xF8, 0x30, 0, 0x41, 0, 0, 0}));
    Ask(s, F({0x23, 0xF5, 0x30, 0, 70, 0, 0, 0}));
    // Offset 0x5000 exceeds what a normalised address would have, yet it has to be added in full:
    // 0x1000 * 16 + 0x5000 = 0x15000.
    Ask(s, F({0x23, 0xF6, 0x30, 0, 0x00, 0x50, 0x00, 0x10}));  // 1000:5000, not normalised
    // The answer to the start of an upload announces the length: 0x46 is 70.
    EXPECT_EQ(Ask(s, F({0x40, 0xF9, 0x30, 0, 0, 0, 0, 0})), "41 F9 30 00 46 00 00 00");
    auto first = s.OnFrame(F({0x60, 0, 1, 2, 3, 4, 5, 6}).data(), 8);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), 63u);
    EXPECT_EQ(first[0][0], 0x00);
    EXPECT_EQ(first[0][1], 0x00);
    auto second = s.OnFrame(F({0x70, 7, 8, 9, 10, 11, 12, 13}).data(), 8);
    ASSERT_EQ(second.size(), 1u);
    // 0x11 is toggle 1 with the last-segment bit; the data goes on at 0x3E = 62, right after the
    // 62 bytes of the first answer.
    EXPECT_EQ(Hex(second[0]), "11 3E 3F 40 41 42 43 44 45");
    EXPECT_EQ(Ask(s, F({0x60, 0, 0, 0, 0, 0, 0, 0})), "80 F9 30 00 01 00 00 08");  // transfer over
}

TEST(BootServer, FlashTypesOfTheDownloadParameters)
{
    // The size counts from the start and is not an end address: type 0x82 begins at 0x80000 and
    // holds 0x100000 bytes, so it reaches up to 0x180000.
    struct Case {
        uint8_t flashByte;
        bool known;
        uint32_t start, size, sectorSize;
    } cases[] = {
        {0x00, true, 0, 0x20000, 0x4000},
        {0x01, true, 0, 0x80000, 0x10000},
        {0x02, true, 0, 0x100000, 0x20000},
        {0x82, true, 0x80000, 0x100000, 0x20000},
        {0x05, true, 0x4000, 0x80000, 0x10000},
        {0x03, false, 0, 0, 0},
        {0xFF, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto layout = qzsim::FlashOfType(c.flashByte);
        ASSERT_EQ(layout.has_value(), c.known) << int(c.flashByte);
        // An unknown type has no layout to look into; that it is missing was the whole check.
        if (!layout) continue;
        EXPECT_EQ(layout->start, c.start) << int(c.flashByte);
        EXPECT_EQ(layout->size, c.size) << int(c.flashByte);
        EXPECT_EQ(layout->sectorSize, c.sectorSize) << int(c.flashByte);
    }
}

// A boot loader whose download parameters name the flash by its type.
BootLoaderServer::Options FlashByType()
{
    BootLoaderServer::Options o;
    o.flash = qzsim::FlashOfType;
    return o;
}

// One BIN block: its parameters, megabyte slot, length and address, then its data in one large
// segment.
std::string SendBlock(BootLoaderServer& s, uint8_t sub, const Bytes& params, uint32_t address, const Bytes& data)
{
    Bytes p = F({0x23, 0xF4, 0x30, sub});
    p.insert(p.end(), params.begin(), params.end());
    const std::string answer = Ask(s, p);
    // Parameters that are refused end the block here, so the caller sees their abort instead of
    // the answer to a segment.
    if (answer.rfind("80", 0) == 0) return answer;
    const uint32_t n = uint32_t(data.size());
    // The slot is address bits 20 and up, and it is written only when it is not 0. A block in the
    // first megabyte therefore depends on no slot being left from an earlier transfer.
    if (address >> 20) Ask(s, F({0x23, 0xFB, 0x30, 0, int(address >> 20 & 0xFF), int(address >> 28), 0, 0}));
    Ask(s, F({0x23, 0xF5, 0x30, 0, int(n & 0xFF), int(n >> 8 & 0xFF), int(n >> 16 & 0xFF), int(n >> 24)}));
    // What remains below the megabyte is split into a segment and an offset of 0 to 15: 0x17FFF1
    // gives slot 1, segment 0x7FFF and offset 1.
    const uint32_t segment = (address & 0xFFFFF) >> 4;
    Ask(s, F({0x23, 0xF6, 0x30, 0, int(address & 0xF), 0, int(segment & 0xFF), int(segment >> 8)}));
    Ask(s, F({0x20, 0xF7, 0x30, 0, 0, 0, 0, 0}));
    // Command 0x01 is toggle 0 and last segment at once, so the block's data must fit into one
    // segment.
    Bytes segmentFrame = F({0x01});
    segmentFrame.insert(segmentFrame.end(), data.begin(), data.end());
    return Ask(s, segmentFrame);
}

// A flash download erases the sectors it names (by the flash type and start it names) before it
// writes; RAM, the external space and a later block of the same download erase nothing.
TEST(BootServer, FlashDownloadErasesTheSectorsItNames)
{
    // The parameters are the flags, the flash type, the first sector and the last sector, both
    // included. Type 1 has sectors of 0x10000, so 1 to 2 covers 0x10000 up to 0x30000. Type 0x82
    // counts from its start: sector 1 begins at 0x80000 + 0x20000 = 0xA0000. Sectors past the end
    // are cut off there, as 6 to 15 of type 0 at 0x20000.
    struct Case {
        const char* what;
        uint16_t index;
        uint8_t sub;
        Bytes params;
        uint32_t erasedFrom, erasedTo;  // empty when equal
    } cases[] = {
        {"BIN, type 1, sectors 1 to 2", 0x30F4, 0, F({0x40, 0x01, 1, 2}), 0x10000, 0x30000},
        {"HEX, type 0, sector 3", 0x30F0, 0, F({0x41, 0x00, 3, 3}), 0xC000, 0x10000},
        {"type 2 from 8000, sector 1", 0x30F4, 0, F({0x40, 0x82, 1, 1}), 0xA0000, 0xC0000},
        {"sectors beyond the flash", 0x30F4, 0, F({0x40, 0x00, 6, 15}), 0x18000, 0x20000},
        {"later block: first above last", 0x30F4, 0, F({0x40, 0x01, 3, 2}), 0, 0},
        {"RAM", 0x30F4, 1, F({0x40, 0x00, 0, 0}), 0, 0},
        {"external space", 0x30F0, 0, F({0x49, 0x01, 0, 7}), 0, 0},
    };
    for (const auto& c : cases) {
        BootLoaderServer s(FlashByType());
        // 2 MiB reach past the end of the highest flash in the table, 0x180000, so erasing too
        // much shows up as well.
        const Bytes old(0x200000, 0x55);
        s.flash.Write(0, old.data(), old.size());
        s.ram.Write(0, old.data(), old.size());
        Bytes frame = F({0x23, c.index & 0xFF, c.index >> 8, c.sub});
        frame.insert(frame.end(), c.params.begin(), c.params.end());
        EXPECT_EQ(Ask(s, frame).substr(0, 2), "60") << c.what;
        const Bytes flash = s.flash.Read(0, old.size());
        // Steps of 1 KiB are finer than the smallest sector, 0x4000, and keep the loop short. They
        // also hit the first byte after the erased range; the other edges are checked below.
        for (uint32_t a = 0; a < old.size(); a += 0x400)
            ASSERT_EQ(flash[a], a >= c.erasedFrom && a < c.erasedTo ? 0xFF : 0x55) << c.what << " at " << a;
        // Cases that erase nothing have erasedFrom 0, where the byte before the range would not
        // exist.
        if (c.erasedTo > c.erasedFrom) {
            EXPECT_EQ(flash[c.erasedFrom - 1], 0x55) << c.what;
            EXPECT_EQ(flash[c.erasedFrom], 0xFF) << c.what;
            EXPECT_EQ(flash[c.erasedTo - 1], 0xFF) << c.what;
        }
        EXPECT_EQ(s.ram.Read(0, old.size()), old) << c.what;
    }
}

// Data beyond the end of the flash named is refused with the reason "beyond the memory"; an
// unknown flash type refuses the parameters. Without flashes named (the default) the whole
// address space takes data.
TEST(BootServer, RefusesDataBeyondTheFlashNamed)
{
    // The length decides where a block ends: 16 bytes at 0x7FFF0 end exactly at 0x80000 and fit
    // into 512 KiB, while from 0x7FFF1 the last byte lies outside and the block is refused.
    const Bytes data(16, 0x12);
    const std::string taken = "20 00 00 00 00 00 00 00", beyond = "80 F7 30 00 0D 00 00 08";
    struct Case {
        const char* what;
        bool byType;
        uint8_t sub;
        Bytes params;
        uint32_t address;
        std::string answer;
    } cases[] = {
        {"last bytes of 512 KiB", true, 0, F({0x00, 0x01, 0, 0}), 0x7FFF0, taken},
        {"one byte beyond 512 KiB", true, 0, F({0x00, 0x01, 0, 0}), 0x7FFF1, beyond},
        {"beyond 128 KiB", true, 0, F({0x00, 0x00, 3, 2}), 0x20000, beyond},
        {"1 MiB from 8000", true, 0, F({0x00, 0x82, 3, 2}), 0x17FFF0, taken},
        {"beyond 1 MiB from 8000", true, 0, F({0x00, 0x82, 3, 2}), 0x17FFF1, beyond},
        {"RAM is no flash", true, 1, F({0x00, 0x00, 0, 0}), 0x90000, taken},
        {"external space", true, 0, F({0x08, 0x01, 0, 0}), 0x90000, taken},
        {"unknown type", true, 0, F({0x00, 0x03, 0, 0}), 0, "80 F4 30 00 02 00 00 08"},
        {"no flashes named", false, 0, F({0x00, 0x03, 0, 0}), 0x90000, taken},
    };
    for (const auto& c : cases) {
        BootLoaderServer s(c.byType ? FlashByType() : BootLoaderServer::Options{});
        EXPECT_EQ(SendBlock(s, c.sub, c.params, c.address, data), c.answer) << c.what;
    }
    // A HEX record beyond the flash: :020000040008 (base 0x80000), then a data record at its start.
    BootLoaderServer s(FlashByType());
    // Type 1 ends at 0x80000, the very base that the first record sets.
    Ask(s, F({0x23, 0xF0, 0x30, 0, 0x41, 0x01, 0, 0}));
    Ask(s, F({0x20, 0xF1, 0x30, 0, 0, 9, 0, 0}));
    // A record that only sets the base writes nothing, so it is accepted although the base is
    // already outside the flash. The refusal comes with the first data byte.
    EXPECT_EQ(Ask(s, F({0x00, ':', 2, 0, 0, 4, 0x08, 0x00})), "20 00 00 00 00 00 00 00");
    EXPECT_EQ(Ask(s, F({0x11, ':', 1, 0, 0, 0, 0x12})), "80 F1 30 00 0D 00 00 08");
}

// However a transfer ends, the megabyte slot that it named goes with it: the next block names
// none (the loader writes the slot only when it is nonzero) and belongs in the first megabyte.
// Each case names slot 1 for a transfer of 16 bytes at 0x1000 in that megabyte, which the loader
// leaves off at the first answer other than a plain acknowledgement, ends the transfer its own
// way (those that a loader run cannot bring about), and sends the next block to 0x2000.
TEST(BootServer, EveryEndOfATransferDropsItsSlot)
{
    // The flash ends at 0x100000, so a slot 1 left over would move the next block to 0x102000 and
    // have it refused instead of stored at 0x2000.
    const Bytes params = F({0x40, 0x02, 1, 0});  // stay; 1 MiB of flash; no sector erased
    const Bytes download[] = {
        F({0x23, 0xF4, 0x30, 0, 0x40, 0x02, 1, 0}), F({0x23, 0xFB, 0x30, 0, 1, 0, 0, 0}),
        F({0x23, 0xF5, 0x30, 0, 16, 0, 0, 0}),      F({0x23, 0xF6, 0x30, 0, 0, 0, 0x00, 0x01}),
        F({0x20, 0xF7, 0x30, 0, 0, 0, 0, 0}),
    };
    const Bytes upload[] = {
        F({0x23, 0xF8, 0x30, 0, 0x41, 0, 0, 0}), F({0x2B, 0xFB, 0x30, 0, 1, 0, 0, 0}),
        F({0x23, 0xF5, 0x30, 0, 16, 0, 0, 0}),   F({0x23, 0xF6, 0x30, 0, 0, 0, 0x00, 0x01}),
        F({0x40, 0xF9, 0x30, 0, 0, 0, 0, 0}),
    };
    // A case with neither an end frame nor a lost link goes straight on to the next block, either
    // because the loader gives up or because the fault has already stopped it.
    struct Case {
        const char* what;
        bool upload;
        qzsim::BootFaultPlan fault;
        Bytes end;              // the frame that ends the transfer, if any
        bool linkLost = false;  // or the link goes
    } cases[] = {
        {"aborted by the loader", false, {}, F({0x80, 0xF7, 0x30, 0, 0, 0, 4, 5})},
        {"toggle not alternated", false, {}, F({0x10, 1, 2})},
        {"segment longer than a block", false, {}, Bytes(64, 0)},
        {"fewer bytes than announced", false, {}, F({0x01, 1, 2, 3})},
        {"given up for the next block", false, {}, {}},
        {"link lost", false, {}, {}, true},
        {"length refused by its status", false, {BootFault::RefuseStatus, 0x30F5, 0, 0, 0x55}, {}},
        {"upload read to its end", true, {}, F({0x60, 0, 0, 0, 0, 0, 0, 0})},
        {"upload aborted by the loader", true, {}, F({0x80, 0xF9, 0x30, 0, 0, 0, 4, 5})},
    };
    const Bytes data = F({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    for (const Case& c : cases) {
        BootLoaderServer s(FlashByType());
        s.SetFault(c.fault);
        // Choosing between the two tables works only while they have the same number of frames,
        // since the array length is part of the type.
        for (const Bytes& frame : c.upload ? upload : download) {
            const std::string answer = Ask(s, frame);
            // The value starts at character 12, after four bytes of three characters each. A
            // status such as 55 in it stops the run just as an abort does. Silence gives an empty
            // text, which the first comparison catches before substr(12) could throw.
            if (answer.substr(0, 2) != "60" || answer.substr(12) != "00 00 00 00") break;
        }
        if (!c.end.empty()) Ask(s, c.end);
        if (c.linkLost) s.LinkLost();
        EXPECT_EQ(SendBlock(s, 0, params, 0x2000, data), "20 00 00 00 00 00 00 00") << c.what;
        // The recorded address tells a block put into the wrong megabyte from one that was never
        // taken; without any block the 0 fails the comparison.
        EXPECT_EQ(s.binBlocks.empty() ? 0 : s.binBlocks.back().address, 0x2000u) << c.what;
        EXPECT_EQ(s.flash.Read(0x2000, data.size()), data) << c.what;
    }
}

TEST(BootServer, InjectedFaults)
{
    {
        BootLoaderServer s;
        // The fields are kind, index, number of requests to let pass, abort reason and status.
        // This fault waits for 30F0, so the write to 30FC before it is still answered; afterwards
        // 30FC gets no answer either.
        s.SetFault({BootFault::Silence, 0x30F0, 0, 0, 0});
        EXPECT_NE(Ask(s, F({0x23, 0xFC, 0x30, 0, 1, 0, 0, 0})), "");
        EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 0, 1, 0, 0, 0})), "");
        EXPECT_EQ(Ask(s, F({0x23, 0xFC, 0x30, 0, 1, 0, 0, 0})), "");  // stays silent
    }
    {
        BootLoaderServer s;
        // Index 0 matches any object, and the count of 1 lets the first request through. Reason 13
        // appears as 0D in the abort.
        s.SetFault({BootFault::Abort, 0, 1, 13, 0});
        EXPECT_EQ(Ask(s, F({0x23, 0xFC, 0x30, 0, 1, 0, 0, 0})), "60 FC 30 00 00 00 00 00");
        EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 0, 1, 0, 0, 0})), "80 F0 30 00 0D 00 00 08");
    }
    {
        BootLoaderServer s;
        s.SetFault({BootFault::RefuseStatus, 0x30F0, 0, 0, 0x55});
        // The answer is still a 60, and the refusal shows only in its value; a loader that looks
        // at the first byte alone would miss it.
        EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 0, 1, 0, 0, 0})), "60 F0 30 00 55 00 00 00");
    }
    {
        BootLoaderServer s(EightByte());
        // The start of the upload is the one request let through. The segment request that follows
        // names no index but counts for the 30F9 of the running transfer, and is answered with
        // toggle 1 where 0 is due.
        s.SetFault({BootFault::WrongToggle, 0x30F9, 1, 0, 0});
        Ask(s, F({0x23, 0xF5, 0x30, 0, 20, 0, 0, 0}));
        EXPECT_EQ(Ask(s, F({0x40, 0xF9, 0x30, 0, 0, 0, 0, 0})), "41 F9 30 00 14 00 00 00");
        EXPECT_EQ(Ask(s, F({0x60, 0, 0, 0, 0, 0, 0, 0})).substr(0, 2), "10");
    }
    {
        BootLoaderServer s;
        s.SetFault({BootFault::Unplug, 0x30F0, 0, 0, 0});
        EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 0, 1, 0, 0, 0})), "");
        EXPECT_EQ(s.TakeLeave(), BootLoaderServer::Leave::Unplug);
        // The leave is reported once; asking again must not unplug the device a second time.
        EXPECT_EQ(s.TakeLeave(), BootLoaderServer::Leave::None);
    }
}

}  // namespace

#include "BootFaultOptions.h"

namespace {

// A simulator serving loader runs for a long time keeps bounded records: the newest.
TEST(BootServer, RecordsOfWhatItTookStayBounded)
{
    BootLoaderServer s;
    size_t largest = 0;
    for (int i = 0; i < 20000; ++i) {
        Ask(s, F({0x23, 0xF5, 0x30, 0, i & 0xFF, (i >> 8) & 0xFF, 0, 0}));
        // Follows the largest size during the run, because the size at the end would hide a peak
        // in between.
        largest = std::max(largest, s.writes.size());
    }
    EXPECT_LE(largest, 4096u);
    ASSERT_FALSE(s.writes.empty());
    // The last value written is 19999 = 0x4E1F, sent as 1F 4E 00 00. It must still be there, so
    // the records that make room are older ones.
    EXPECT_EQ(s.writes.back().data, F({19999 & 0xFF, 19999 >> 8, 0, 0}));
}

TEST(BootFaultOptions, ParsesAndRefuses)
{
    qzsim::BootFaultPlan plan;
    std::string error;
    // Numbers may be given in hexadecimal or decimal. The error text goes into the failure
    // message.
    ASSERT_TRUE(qzsim::ParseBootFault("abort,index=0x30F7,after=3,reason=13", plan, &error)) << error;
    EXPECT_EQ(plan.kind, qzsim::BootFault::Abort);
    EXPECT_EQ(plan.index, 0x30F7);
    EXPECT_EQ(plan.after, 3u);
    EXPECT_EQ(plan.reason, 13);
    ASSERT_TRUE(qzsim::ParseBootFault("refuse,status=0x11223344", plan, &error));
    EXPECT_EQ(plan.status, 0x11223344u);
    EXPECT_FALSE(qzsim::ParseBootFault("explode", plan, &error));
    // 300 is more than a byte holds, and it has to be refused rather than cut to 44.
    EXPECT_FALSE(qzsim::ParseBootFault("abort,reason=300", plan, &error));
    EXPECT_FALSE(qzsim::ParseBootFault("abort,colour=red", plan, &error));
    // An empty text names no kind of fault and is an error, not a plan without a fault.
    EXPECT_FALSE(qzsim::ParseBootFault("", plan, &error));
}

}  // namespace
