// Frame tables of the object-transfer client against a scripted channel.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "FwlCore.h"
#include "SdoMast.h"
#include "HexText.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both sides of the scripted line: what the client sent and what it will be told. The fixture owns
// it and the channel holds a plain pointer to it, so a test that starts afresh assigns Script{} in
// place and the channels made earlier still point to a valid object.
struct Script {
    std::vector<Bytes> sent;
    std::deque<Bytes> answers;
    std::deque<short> receiveErrors;  // reported by RcvReady before the next answer
    // While this is not 0, Send returns it for each ordinary frame and records nothing; a repeat
    // request still succeeds.
    short sendError = 0;
    int resets = 0;
    int repeats = 0;
    std::vector<std::pair<uint16_t, uint16_t>> opened;
    int closes = 0;
    std::vector<uint32_t> waits;  // the bounds of the waits for something to receive
};

// Stands in for a real bus without threads or delays: each call returns at once and works on the
// Script alone, so the order of frames depends only on how the test polls.
class ScriptedChannel : public C_Comm {
public:
    explicit ScriptedChannel(Script* s) : s_(s) {}
    short Send(const uint8_t* data, uint16_t length, short*, uint32_t) override
    {
        // This length value is a command, not a size. It is tested first so that data is not read
        // with it as a byte count.
        if (length == kCommRepeatLastFrame) {
            ++s_->repeats;
            return 0;
        }
        // A failed send leaves no entry, so `sent` lists just the frames that went out.
        if (s_->sendError) return s_->sendError;
        s_->sent.emplace_back(data, data + length);
        return 0;
    }
    bool RcvReady(short* error) override
    {
        *error = 0;
        // True together with an error means there is something to report but no frame to read.
        // Queued errors go ahead of queued answers, and each one is reported once.
        if (!s_->receiveErrors.empty()) {
            *error = s_->receiveErrors.front();
            s_->receiveErrors.pop_front();
            return true;
        }
        return !s_->answers.empty();
    }
    void ReadMsg(uint8_t* data, uint16_t* length) override
    {
        // Needs a queued answer, since front() of an empty deque is undefined; RcvReady has to
        // return true without an error first. The incoming *length is not looked at, so the
        // caller's buffer must hold the longest scripted answer, 63 bytes in these tests.
        Bytes a = s_->answers.front();
        s_->answers.pop_front();
        *length = static_cast<uint16_t>(a.size());
        std::copy(a.begin(), a.end(), data);
    }
    void Reset() override { ++s_->resets; }
    void Close() override { ++s_->closes; }
    void WaitForData(uint32_t ms) override { s_->waits.push_back(ms); }
    short OpenObjects(uint16_t req, uint16_t rsp) override
    {
        s_->opened.emplace_back(req, rsp);
        return 0;
    }

private:
    Script* s_;
};

std::string Hex(const Bytes& b) { return qzplatform::HexText(b); }

// Takes int so that expressions such as `index >> 8` can stand in the braces without a narrowing
// error; each value is cut to its low byte.
Bytes Frame(std::initializer_list<int> bytes)
{
    Bytes b;
    for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
    return b;
}

// Records the pieces the client hands out and gives the pieces to send.
struct Pieces {
    std::deque<std::pair<Bytes, int>> toSend;  // piece, end-of-data flag
    std::vector<std::pair<Bytes, int>> received;
};
// The client takes a plain function as its callback, which cannot carry the fixture along, so the
// fixture is reached through this pointer. It is valid only between SetUp and TearDown.
Pieces* g_pieces = nullptr;

// One callback serves both directions and tells them apart by the queue alone. An upload test must
// therefore start with `toSend` empty, and a download test must queue a piece for each call it
// expects, or the call is recorded as received data.
short PieceCallback(unsigned char* data, unsigned short* len, int* last, unsigned long)
{
    if (g_pieces->toSend.empty()) {  // upload: record what arrived
        g_pieces->received.emplace_back(Bytes(data, data + *len), *last);
        return 0;
    }
    auto [piece, eod] = g_pieces->toSend.front();
    g_pieces->toSend.pop_front();
    std::copy(piece.begin(), piece.end(), data);
    *len = static_cast<unsigned short>(piece.size());
    *last = eod;
    return 0;
}

class SdoClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pieces = &pieces;
        // Both are globals that outlive a client. Without this reset the filler bytes expected
        // below would depend on which tests ran before.
        fwl::SdoFillerCounter = 0;
        fwl::ResendRequest = 0;
    }
    void TearDown() override { g_pieces = nullptr; }

    // The client owns its channel, but the channel only borrows `script`; a client must not be
    // used after the fixture is gone.
    std::unique_ptr<C_SdoMast> Make(T_PROTOCOL protocol, unsigned char large)
    {
        return std::make_unique<C_SdoMast>(protocol, large, std::make_unique<ScriptedChannel>(&script));
    }
    // Polls until the client is idle again or the script has run dry; returns the first error.
    short Run(C_SdoMast& c, uint32_t* count = nullptr)
    {
        short first = 0;
        // The bound turns a client that never becomes idle into a failed expectation instead of a
        // hanging test.
        for (int i = 0; i < 10000; ++i) {
            short e = 0;
            uint32_t n = 0;
            int busy = c.Poll(&e, &n);
            // Holds the byte count of the latest poll, so after the loop it is the figure the
            // transfer ended with.
            if (count) *count = n;
            // An error is handed over by one poll and the next may report 0, so the first one is
            // kept.
            if (e && !first) first = e;
            if (!busy) return first;
            // Relies on the numeric order of the states: those from SDO_WAIT_INIT_UPLOAD upwards
            // wait for an answer. Below them the client may still have a frame to send, so an
            // empty script is no reason to stop there.
            if (script.answers.empty() && script.receiveErrors.empty() && c.State() >= SDO_WAIT_INIT_UPLOAD)
                return first;
        }
        return first;
    }

    Script script;
    Pieces pieces;
    uint8_t buffer[2304] = {};
};

// The command byte carries the number of unused data bytes in bits 2 and 3: size 1 leaves 3
// unused, 0x23 + (3 << 2) = 0x2F, size 2 gives 0x2B, size 3 gives 0x27 and size 4 gives 0x23. Size
// 0 also goes out as 0x23, with four zero bytes and not the caller's value. The index travels low
// byte first, 0x30F0 as F0 30.
TEST_F(SdoClientTest, ExpeditedDownloadFramesBySize)
{
    struct Case {
        uint32_t size;
        uint16_t index;
        const char* frame;
    } cases[] = {
        {1, 0x30F0, "2F F0 30 00 11 00 00 00"}, {2, 0x30FB, "2B FB 30 00 11 22 00 00"},
        {3, 0x30F6, "27 F6 30 00 11 22 33 00"}, {4, 0x30FC, "23 FC 30 00 11 22 33 44"},
        {0, 0x30F5, "23 F5 30 00 00 00 00 00"},
    };
    for (const Case& tc : cases) {
        script = Script{};
        auto c = Make(PROT_USB, 1);
        uint8_t value[4] = {0x11, 0x22, 0x33, 0x44};
        ASSERT_EQ(c->StartDownload(nullptr, nullptr, 1, tc.index, 0, tc.size, value, 0), 0);
        script.answers.push_back(Frame({0x60, tc.index & 0xFF, tc.index >> 8, 0, 0, 0, 0, 0}));
        uint32_t count = 0;
        EXPECT_EQ(Run(*c, &count), 0);
        ASSERT_EQ(script.sent.size(), 1u);
        EXPECT_EQ(Hex(script.sent[0]), tc.frame) << "size " << tc.size;
        // The count is 4 whatever the size, as an expedited frame always has four data bytes.
        EXPECT_EQ(count, 4u);
        EXPECT_EQ(c->State(), SDO_DONE);
    }
}

// On CAN the node number is part of the identifiers. Node 5 sends requests on 0x600 + 5 and hears
// answers on 0x580 + 5; the alternative scheme starts from other bases and moves both by 40 for
// the same node.
TEST_F(SdoClientTest, CanIdentifiersAndApplicationStart)
{
    auto c = Make(PROT_CANOPEN, 0);
    uint8_t one[4] = {1, 0, 0, 0};
    ASSERT_EQ(c->StartDownload(nullptr, nullptr, 5, 0x30FC, 0, 4, one, 0), 0);
    // The data bytes of this answer are not zero, yet the transfer succeeds and sets
    // applStartFlag. For 0x30F0 a non-zero byte in the same place is a refusal, as the next test
    // shows.
    script.answers.push_back(Frame({0x60, 0xFC, 0x30, 0x00, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(Run(*c), 0);
    EXPECT_EQ(Hex(script.sent[0]), "23 FC 30 00 01 00 00 00");
    ASSERT_EQ(script.opened.size(), 1u);
    EXPECT_EQ(script.opened[0], std::make_pair(uint16_t(0x605), uint16_t(0x585)));
    EXPECT_EQ(script.closes, 1);  // closed once the transfer is done
    EXPECT_EQ(c->applStartFlag, 1);

    auto alt = Make(PROT_CAN_ALTID, 0);
    ASSERT_EQ(alt->StartDownload(nullptr, nullptr, 5, 0x30FC, 0, 4, one, 0), 0);
    EXPECT_EQ(alt->RequestCobId(), 0x107 + 40);
    EXPECT_EQ(alt->ResponseCobId(), 0x302 + 40);
}

// The answer fits the request by command and object, but its fifth byte is 5 instead of 0. The
// device has already ended the exchange, so the client reports 0x2007 and sends nothing: `sent`
// still holds the request alone.
TEST_F(SdoClientTest, ExpeditedRefusalEndsWithoutAbortFrame)
{
    auto c = Make(PROT_USB, 1);
    uint8_t v[4] = {};
    c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0);
    script.answers.push_back(Frame({0x60, 0xF0, 0x30, 0x00, 0x05, 0, 0, 0}));
    EXPECT_EQ(Run(*c), static_cast<short>(0x2007));
    EXPECT_EQ(script.sent.size(), 1u);
    EXPECT_EQ(c->State(), SDO_ERROR);
}

// Pieces are not joined across callbacks: 10 bytes go as 7 and 3, then the next piece starts a
// segment of its own. A segment's command byte is the toggle (0x10), the unused bytes shifted left
// by one, and 1 on the last segment. Three bytes with toggle 1 give 0x10 + (4 << 1) = 0x18; the
// empty last one gives 0x10 + (7 << 1) + 1 = 0x1F.
TEST_F(SdoClientTest, SegmentedDownloadEightByteForm)
{
    auto c = Make(PROT_CANOPEN, 0);
    Bytes piece = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    pieces.toSend.push_back({piece, 0});           // first piece: exactly ... 10 bytes, more follow
    pieces.toSend.push_back({Bytes(7, 0xAA), 0});  // exactly one block, no end flag
    // The piece before filled its segment without the end flag, so the end can only be told to the
    // device by one more segment without data.
    pieces.toSend.push_back({Bytes{}, 1});         // empty last piece
    ASSERT_EQ(c->StartDownload(nullptr, PieceCallback, 1, 0x30F1, 0, 0x900, buffer, 3), 0);
    script.answers.push_back(Frame({0x60, 0xF1, 0x30, 0x00, 0, 0, 0, 0}));
    // The shift binds tighter than the or, so the answers are 0x20, 0x30, 0x20, 0x30, one for each
    // of the four segments with its toggle.
    for (int i = 0; i < 4; ++i) script.answers.push_back(Frame({0x20 | (i & 1) << 4, 0, 0, 0, 0, 0, 0, 0}));
    uint32_t count = 0;
    EXPECT_EQ(Run(*c, &count), 0);
    ASSERT_EQ(script.sent.size(), 5u);
    // The size 0x900 stands in the last four bytes, low byte first, even though the command 0x20
    // does not mark it as indicated; the flag in the next test turns the command into 0x21.
    EXPECT_EQ(Hex(script.sent[0]), "20 F1 30 00 00 09 00 00");
    EXPECT_EQ(Hex(script.sent[1]), "00 01 02 03 04 05 06 07");
    EXPECT_EQ(Hex(script.sent[2]), "18 08 09 0A 00 00 00 00");  // t=1, n=4, more pieces follow
    EXPECT_EQ(Hex(script.sent[3]), "00 AA AA AA AA AA AA AA");
    EXPECT_EQ(Hex(script.sent[4]), "1F 00 00 00 00 00 00 00");  // empty last segment
    // Counts the data bytes, 10 + 7, without command bytes or padding.
    EXPECT_EQ(count, 17u);
    EXPECT_EQ(c->State(), SDO_DONE);
}

// Here the end flag comes with the data, so the short second segment is itself the last: toggle
// 0x10, 4 unused bytes as 8, and the end bit make 0x19. No empty segment follows.
TEST_F(SdoClientTest, LastSegmentWithThreeBytesAfterOddNumberOfSegments)
{
    auto c = Make(PROT_CANOPEN, 0);
    pieces.toSend.push_back({Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1});
    c->StartDownload(nullptr, PieceCallback, 1, 0x30F1, 0, 0x900, buffer, 3 | SDO_FLAG_SIZE_INDICATED);
    script.answers.push_back(Frame({0x60, 0xF1, 0x30, 0x00, 0, 0, 0, 0}));
    script.answers.push_back(Frame({0x20, 0, 0, 0, 0, 0, 0, 0}));
    script.answers.push_back(Frame({0x30, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Run(*c), 0);
    ASSERT_EQ(script.sent.size(), 3u);
    EXPECT_EQ(script.sent[0][0], 0x21);  // size indicated
    EXPECT_EQ(Hex(script.sent[2]), "19 08 09 0A 00 00 00 00");
}

// In the large form a frame is a command byte and up to 62 data bytes, and its own length tells
// how many there are. 100 bytes go as 62 and 38, in frames of 63 and 39 bytes. The command keeps
// only the toggle and the end bit, so short frames are not padded and the last one is the single
// byte 0x11.
TEST_F(SdoClientTest, SegmentedDownloadLargeForm)
{
    auto c = Make(PROT_USB, 1);
    Bytes piece(100);
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<uint8_t>(i);
    pieces.toSend.push_back({piece, 0});
    pieces.toSend.push_back({Bytes(62, 0x55), 0});
    pieces.toSend.push_back({Bytes{}, 1});
    c->StartDownload(nullptr, PieceCallback, 1, 0x30F7, 0, 0x900, buffer, 3);
    script.answers.push_back(Frame({0x60, 0xF7, 0x30, 0x00, 0, 0, 0, 0}));
    for (int i = 0; i < 4; ++i) script.answers.push_back(Frame({0x20 | (i & 1) << 4, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Run(*c), 0);
    ASSERT_EQ(script.sent.size(), 5u);
    EXPECT_EQ(script.sent[1].size(), 63u);
    EXPECT_EQ(script.sent[1][0], 0x00);
    // Data starts at offset 1, so offset 62 holds byte 61 of the piece.
    EXPECT_EQ(script.sent[1][62], 61);
    EXPECT_EQ(script.sent[2].size(), 39u);
    EXPECT_EQ(script.sent[2][0], 0x10);
    EXPECT_EQ(script.sent[3].size(), 63u);
    EXPECT_EQ(script.sent[3][0], 0x00);
    EXPECT_EQ(Hex(script.sent[4]), "11");  // empty last segment of the large form
}

// The initiate answer must match in command, index, subindex and status; a mismatch in any of them
// ends the same way. The abort frame names the object the client asked for, 0x30F1, even when the
// answer named 0x30F2, and carries the code 0x05000020 low byte first.
TEST_F(SdoClientTest, SegmentedDownloadRefusedOrUnexpectedIsAborted)
{
    struct Case {
        Bytes answer;
        const char* abort;
    } cases[] = {
        {Frame({0x60, 0xF1, 0x30, 0x00, 0x01, 0, 0, 0}), "80 F1 30 00 20 00 00 05"},  // refused status
        {Frame({0x60, 0xF2, 0x30, 0x00, 0, 0, 0, 0}), "80 F1 30 00 20 00 00 05"},     // other index
        {Frame({0x60, 0xF1, 0x30, 0x01, 0, 0, 0, 0}), "80 F1 30 00 20 00 00 05"},     // other subindex
        {Frame({0x20, 0, 0, 0, 0, 0, 0, 0}), "80 F1 30 00 20 00 00 05"},              // segment answer too early
        {Frame({0x43, 0xF1, 0x30, 0x00, 0, 0, 0, 0}), "80 F1 30 00 20 00 00 05"},     // upload answer
    };
    for (const Case& tc : cases) {
        script = Script{};
        // Assigned anew for each case, so that a piece left over from a refused transfer does not
        // reach the next one.
        pieces.toSend = {{Bytes{1}, 1}};
        auto c = Make(PROT_USB, 1);
        c->StartDownload(nullptr, PieceCallback, 1, 0x30F1, 0, 0x900, buffer, 3);
        script.answers.push_back(tc.answer);
        EXPECT_EQ(Run(*c), static_cast<short>(0x2006)) << Hex(tc.answer);
        // The request and the abort: no data segment may go out after a refused start.
        ASSERT_EQ(script.sent.size(), 2u);
        EXPECT_EQ(Hex(script.sent[1]), tc.abort);
        EXPECT_EQ(c->State(), SDO_ERROR);
    }
}

// The seven spare bytes of each segment request are filled from a running counter: 00 to 06, then
// 07 to 0D. The counter belongs to no transfer, so the second upload goes on at 0E, while its
// toggle starts at 0 again (0x60).
TEST_F(SdoClientTest, FillerCounterRunsAcrossRequestsAndTransfers)
{
    auto c = Make(PROT_CANOPEN, 0);
    uint8_t sink[32] = {};
    ASSERT_EQ(c->StartUpload(nullptr, nullptr, 1, 0x30F9, 0, sizeof sink, sink, 0), 0);
    script.answers.push_back(Frame({0x41, 0xF9, 0x30, 0x00, 10, 0, 0, 0}));
    script.answers.push_back(Frame({0x00, 1, 2, 3, 4, 5, 6, 7}));
    // 0x19 is toggle 1, 4 unused bytes and the end bit, so three bytes count. With the seven
    // before them they make the 10 announced in the initiate answer.
    script.answers.push_back(Frame({0x19, 8, 9, 10, 0, 0, 0, 0}));
    uint32_t count = 0;
    EXPECT_EQ(Run(*c, &count), 0);
    ASSERT_EQ(script.sent.size(), 3u);
    EXPECT_EQ(Hex(script.sent[0]), "40 F9 30 00 00 00 00 00");
    EXPECT_EQ(Hex(script.sent[1]), "60 00 01 02 03 04 05 06");
    EXPECT_EQ(Hex(script.sent[2]), "70 07 08 09 0A 0B 0C 0D");
    EXPECT_EQ(count, 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sink[i], i + 1);
    EXPECT_EQ(c->State(), SDO_DONE);

    // The next transfer goes on counting.
    script.sent.clear();
    c->StartUpload(nullptr, nullptr, 1, 0x30F9, 0, sizeof sink, sink, 0);
    script.answers.push_back(Frame({0x40, 0xF9, 0x30, 0x00, 0, 0, 0, 0}));
    // 0x0D is toggle 0, 6 unused bytes and the end bit: one data byte, the 2 and 3 are padding.
    // The initiate answer 0x40 gave no size to compare it with.
    script.answers.push_back(Frame({0x0D, 1, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(Run(*c), 0);
    EXPECT_EQ(Hex(script.sent[1]), "60 0E 0F 10 11 12 13 14");
}

// Each cause has its own abort code: 0x05030000 for a wrong toggle, 0x06070012 for too much data,
// 0x06070010 for too little, 0x05000020 for an unfitting command. A size of 9 against a capacity
// of 8 is refused before any segment is asked for; 7 bytes against an announced 5 are too many,
// and 7 against 9 too few once the end bit is set.
TEST_F(SdoClientTest, UploadAbortsByCause)
{
    struct Case {
        const char* what;
        uint32_t capacity;
        // In the first case the second segment keeps toggle 0 but holds other data. This matters:
        // an identical frame would pass as a repeat and not be aborted.
        std::vector<Bytes> answers;
        const char* abort;
    } cases[] = {
        {"toggle not alternated",
         32,
         {Frame({0x41, 0xF9, 0x30, 0, 14, 0, 0, 0}), Frame({0x00, 1, 2, 3, 4, 5, 6, 7}),
          Frame({0x00, 8, 9, 10, 11, 12, 13, 14})},
         "80 F9 30 00 00 00 03 05"},
        {"first response with toggle 1",
         32,
         {Frame({0x41, 0xF9, 0x30, 0, 14, 0, 0, 0}), Frame({0x10, 1, 2, 3, 4, 5, 6, 7})},
         "80 F9 30 00 00 00 03 05"},
        {"size above capacity", 8, {Frame({0x41, 0xF9, 0x30, 0, 9, 0, 0, 0})}, "80 F9 30 00 12 00 07 06"},
        {"segment beyond size",
         32,
         {Frame({0x41, 0xF9, 0x30, 0, 5, 0, 0, 0}), Frame({0x00, 1, 2, 3, 4, 5, 6, 7})},
         "80 F9 30 00 12 00 07 06"},
        {"total short of size",
         32,
         {Frame({0x41, 0xF9, 0x30, 0, 9, 0, 0, 0}), Frame({0x01, 1, 2, 3, 4, 5, 6, 7})},
         "80 F9 30 00 10 00 07 06"},
        {"download answer while uploading", 32, {Frame({0x60, 0xF9, 0x30, 0, 0, 0, 0, 0})}, "80 F9 30 00 20 00 00 05"},
    };
    for (const Case& tc : cases) {
        script = Script{};
        auto c = Make(PROT_CANOPEN, 0);
        uint8_t sink[32] = {};
        c->StartUpload(nullptr, nullptr, 1, 0x30F9, 0, tc.capacity, sink, 0);
        for (const Bytes& a : tc.answers) script.answers.push_back(a);
        EXPECT_EQ(Run(*c), static_cast<short>(0x2006)) << tc.what;
        EXPECT_EQ(Hex(script.sent.back()), tc.abort) << tc.what;
        EXPECT_EQ(c->State(), SDO_ERROR) << tc.what;
    }
}

// Each segment reaches the callback as a piece of its own. The last frame, 0x11, brings no data
// but still causes a call, with length 0 and the end flag, as the receiver would otherwise not
// learn that the upload is complete.
TEST_F(SdoClientTest, UploadCallbackModeLargeForm)
{
    auto c = Make(PROT_USB, 1);
    ASSERT_EQ(c->StartUpload(nullptr, PieceCallback, 1, 0x30F9, 0, 2304, buffer, 3), 0);
    // One command byte and 62 data bytes, exactly the size the initiate answer announces.
    Bytes seg1(63);
    seg1[0] = 0x00;
    for (int i = 1; i < 63; ++i) seg1[i] = static_cast<uint8_t>(i);
    script.answers.push_back(Frame({0x41, 0xF9, 0x30, 0, 62, 0, 0, 0}));
    script.answers.push_back(seg1);
    script.answers.push_back(Frame({0x11}));  // length 1, no data, no more segments
    uint32_t count = 0;
    EXPECT_EQ(Run(*c, &count), 0);
    ASSERT_EQ(pieces.received.size(), 2u);
    EXPECT_EQ(pieces.received[0].first.size(), 62u);
    EXPECT_EQ(pieces.received[0].second, 0);
    EXPECT_EQ(pieces.received[1].first.size(), 0u);
    EXPECT_EQ(pieces.received[1].second, 1);
    EXPECT_EQ(count, 62u);
}

TEST_F(SdoClientTest, ExpeditedUploadDeliversDataBytes)
{
    struct Case {
        uint8_t cmd;
        size_t count;
    } cases[] = {{0x43, 4}, {0x4B, 2}, {0x42, 4}, {0x4F, 1}};
    for (const Case& tc : cases) {
        script = Script{};
        // The fixture's list would otherwise keep the pieces of the earlier cases and break the
        // size check.
        pieces.received.clear();
        auto c = Make(PROT_USB, 1);
        c->StartUpload(nullptr, PieceCallback, 1, 0x30F5, 0, 2304, buffer, 3);
        script.answers.push_back(Frame({tc.cmd, 0xF5, 0x30, 0, 0xA1, 0xA2, 0xA3, 0xA4}));
        EXPECT_EQ(Run(*c), 0);
        ASSERT_EQ(pieces.received.size(), 1u);
        EXPECT_EQ(pieces.received[0].first.size(), tc.count) << int(tc.cmd);
        EXPECT_EQ(pieces.received[0].second, 1);
    }
}

// The short error is 0x2020 plus the low byte of the device's code: 0x08000013 gives 0x2033, and
// 0x12345602 gives 0x2022 whatever its upper bytes are. The full code remains available through
// GetAbortCode.
TEST_F(SdoClientTest, DeviceAbortInEveryWaitingState)
{
    struct Case {
        int state;
        uint32_t code;
        short error;
    } cases[] = {
        {SDO_WAIT_INIT_UPLOAD, 0x08000013, 0x2033},  {SDO_WAIT_UPLOAD_SEG, 0x08000001, 0x2021},
        {SDO_WAIT_EXP_DOWNLOAD, 0x08000000, 0x2020}, {SDO_WAIT_INIT_DOWNLOAD, 0x0800000D, 0x202D},
        {SDO_WAIT_DOWNLOAD_SEG, 0x12345602, 0x2022}, {SDO_WAIT_LAST_SEG, 0x08000007, 0x2027},
    };
    for (const Case& tc : cases) {
        script = Script{};
        auto c = Make(PROT_CANOPEN, 0);
        uint8_t v[16] = {};
        // Bring the client into the state under test.
        switch (tc.state) {
        case SDO_WAIT_INIT_UPLOAD: c->StartUpload(nullptr, nullptr, 1, 0x30F9, 0, 16, v, 0); break;
        case SDO_WAIT_UPLOAD_SEG:
            c->StartUpload(nullptr, nullptr, 1, 0x30F9, 0, 16, v, 0);
            script.answers.push_back(Frame({0x41, 0xF9, 0x30, 0, 14, 0, 0, 0}));
            break;
        case SDO_WAIT_EXP_DOWNLOAD: c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0); break;
        case SDO_WAIT_INIT_DOWNLOAD:
            pieces.toSend = {{Bytes(10, 1), 1}};
            c->StartDownload(nullptr, PieceCallback, 1, 0x30F1, 0, 0x900, buffer, 3);
            break;
        case SDO_WAIT_DOWNLOAD_SEG:
        case SDO_WAIT_LAST_SEG:
            // The length decides the state: 3 bytes fit one segment, which is then the last, while
            // 10 bytes need two, so the client waits for the answer to the first.
            pieces.toSend = {{Bytes(tc.state == SDO_WAIT_LAST_SEG ? 3 : 10, 1), 1}};
            c->StartDownload(nullptr, PieceCallback, 1, 0x30F1, 0, 0x900, buffer, 3);
            script.answers.push_back(Frame({0x60, 0xF1, 0x30, 0, 0, 0, 0, 0}));
            break;
        }
        // Returns once the script is dry and the client waits, which leaves it in the state under
        // test.
        Run(*c);
        ASSERT_EQ(c->State(), tc.state);
        uint32_t code = tc.code;
        // The object in this frame, 0x9999 with subindex 9, matches no request made here: an abort
        // is accepted without comparing the object.
        script.answers.push_back(Frame({0x80, 0x99, 0x99, 0x09, int(code & 0xFF), int(code >> 8 & 0xFF),
                                        int(code >> 16 & 0xFF), int(code >> 24)}));
        size_t before = script.sent.size();
        short e = 0;
        uint32_t n = 0;
        EXPECT_EQ(c->Poll(&e, &n), 0);
        EXPECT_EQ(e, tc.error);
        EXPECT_EQ(script.sent.size(), before);  // no frame in answer to an abort
        c->Poll(&e, &n);
        EXPECT_EQ(e, 0);  // handed over once
        uint32_t full = 0;
        EXPECT_EQ(c->GetAbortCode(&full), tc.code != 0);
        EXPECT_EQ(full, tc.code);
    }
}

// An answer counts only for the request it answers: a segment answer by its toggle, an initiate
// answer by its command and object. A bus may deliver a frame twice: an exact repeat of the answer
// taken last is passed over; any other answer that fits no request aborts the transfer. The
// download sends two segments (7 bytes, then the last 3), the upload takes 10 bytes in two.
TEST_F(SdoClientTest, AnAnswerCountsOnlyForItsRequest)
{
    // These frames serve both as proper answers and as repeats, so a repeat is equal to its first
    // copy in every byte, which is what lets it be passed over.
    const Bytes initiate = Frame({0x60, 0xF1, 0x30, 0, 0, 0, 0, 0});
    const Bytes segment0 = Frame({0x20, 0, 0, 0, 0, 0, 0, 0});
    const Bytes segment1 = Frame({0x30, 0, 0, 0, 0, 0, 0, 0});
    const Bytes parameters = Frame({0x60, 0xF0, 0x30, 0, 0, 0, 0, 0});  // answer to the value written first
    // Carries the code 0x0800000D, which the client reports as 0x202D.
    const Bytes beyondMemory = Frame({0x80, 0xF1, 0x30, 0, 0x0D, 0, 0, 0x08});
    struct Case {
        const char* what;
        bool upload;
        // Running a transfer first makes `parameters` the answer taken last. Its second copy then
        // arrives while the client waits for the next initiate answer, where it would otherwise be
        // an answer of another object.
        bool valueFirst;  // an expedited download of 0x30F0 ends first, answered with `parameters`
        std::vector<Bytes> answers;
        // The repeated segment0 comes while the answer to the last segment is due. Taking it for
        // that answer would report success before the device has accepted the end; so the client
        // ends with 0x202D if the device then refuses, or stays in SDO_WAIT_LAST_SEG if nothing
        // follows.
        short error;
        // Unfitting answers differ from the one before by at least a byte. The initiate answer
        // that comes during the segments has status 1 where the accepted one had 0, so it is no
        // repeat and the transfer is aborted.
        int state;
        const char* lastSent;  // the last frame sent; empty: not compared
    } cases[] = {
        {"a segment answer twice", false, false, {initiate, segment0, segment0, segment1}, 0, SDO_DONE, ""},
        {"the initiate answer twice", false, false, {initiate, initiate, segment0, segment1}, 0, SDO_DONE, ""},
        {"the answer of the value before, twice",
         false,
         true,
         {parameters, initiate, segment0, segment1},
         0,
         SDO_DONE,
         ""},
        {"a repeat in place of the last answer, then the device refuses the end",
         false,
         false,
         {initiate, segment0, segment0, beyondMemory},
         0x202D,
         SDO_ERROR,
         ""},
        {"a repeat in place of the last answer, which never comes",
         false,
         false,
         {initiate, segment0, segment0},
         0,
         SDO_WAIT_LAST_SEG,
         "19 08 09 0A 00 00 00 00"},
        {"a segment answer with the other toggle",
         false,
         false,
         {initiate, segment1},
         0x2006,
         SDO_ERROR,
         "80 F1 30 00 00 00 03 05"},
        {"an initiate answer of another object",
         false,
         true,
         {Frame({0x60, 0xFC, 0x30, 0, 0, 0, 0, 0})},
         0x2006,
         SDO_ERROR,
         "80 F1 30 00 20 00 00 05"},
        {"an initiate answer while the segments go",
         false,
         false,
         {initiate, Frame({0x60, 0xF1, 0x30, 0, 1, 0, 0, 0})},
         0x2006,
         SDO_ERROR,
         "80 F1 30 00 20 00 00 05"},
        {"an upload segment answer twice",
         true,
         false,
         {Frame({0x41, 0xF1, 0x30, 0, 10, 0, 0, 0}), Frame({0x00, 1, 2, 3, 4, 5, 6, 7}),
          Frame({0x00, 1, 2, 3, 4, 5, 6, 7}), Frame({0x19, 8, 9, 10, 0, 0, 0, 0})},
         0,
         SDO_DONE,
         ""},
        {"the upload's initiate answer twice",
         true,
         false,
         {Frame({0x41, 0xF1, 0x30, 0, 10, 0, 0, 0}), Frame({0x41, 0xF1, 0x30, 0, 10, 0, 0, 0}),
          Frame({0x00, 1, 2, 3, 4, 5, 6, 7}), Frame({0x19, 8, 9, 10, 0, 0, 0, 0})},
         0,
         SDO_DONE,
         ""},
    };
    for (const Case& tc : cases) {
        script = Script{};
        // One client runs both the value and the main transfer of a case, because the memory of
        // the last answer must carry over from one to the other.
        auto c = Make(PROT_CANOPEN, 0);
        if (tc.valueFirst) {
            uint8_t value[4] = {1, 0, 0, 0};
            c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, value, 0);
            script.answers.push_back(parameters);
            ASSERT_EQ(Run(*c), 0) << tc.what;
            // The first transfer has to be finished here, since a start during a running transfer
            // is refused.
            ASSERT_EQ(c->State(), SDO_DONE) << tc.what;
        }
        uint8_t sink[16] = {};
        if (tc.upload) {
            c->StartUpload(nullptr, nullptr, 1, 0x30F1, 0, sizeof sink, sink, 0);
        } else {
            pieces.toSend = {{Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1}};
            c->StartDownload(nullptr, PieceCallback, 1, 0x30F1, 0, 0x900, buffer, 3);
        }
        for (const Bytes& a : tc.answers) script.answers.push_back(a);
        EXPECT_EQ(Run(*c), tc.error) << tc.what;
        EXPECT_EQ(c->State(), tc.state) << tc.what;
        if (*tc.lastSent) {
            EXPECT_EQ(Hex(script.sent.back()), tc.lastSent) << tc.what;
        }
        if (tc.upload && tc.state == SDO_DONE) {
            // Shows that the repeated segment was not stored twice; otherwise sink[7] would hold 1
            // instead of 8.
            for (int i = 0; i < 10; ++i) EXPECT_EQ(sink[i], i + 1) << tc.what;
        }
    }
}

// The top three bits of the command name its kind. 0xA0, 0xC0 and 0xE0 are kinds the client does
// not act on, and an empty frame has no command at all: none of them ends the transfer, reports an
// error or causes a frame to be sent.
TEST_F(SdoClientTest, IgnoredFramesKeepTheClientWaiting)
{
    auto c = Make(PROT_USB, 1);
    uint8_t v[4] = {};
    c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0);
    script.answers.push_back(Frame({0xA0, 0xF0, 0x30, 0, 0, 0, 0, 0}));
    script.answers.push_back(Frame({0xC0, 0xF0, 0x30, 0, 0, 0, 0, 0}));
    script.answers.push_back(Frame({0xE0, 0xF0, 0x30, 0, 0, 0, 0, 0}));
    script.answers.push_back(Bytes{});  // a malformed report reaches the client as length 0
    short e = 0;
    uint32_t n = 0;
    // Five polls give room for sending the request and for taking the four queued frames.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c->Poll(&e, &n), 1);
        EXPECT_EQ(e, 0);
    }
    EXPECT_EQ(c->State(), SDO_WAIT_EXP_DOWNLOAD);
    EXPECT_EQ(script.sent.size(), 1u);
}

// When receiving fails, the device is told with the general code 0x05000000 and the caller gets
// 0x2006. GetAbortCode then returns the channel's own error and not the code sent: as a negative
// short, 0xD004 widens to 0xFFFFD004.
TEST_F(SdoClientTest, ReceiveErrorIsAbortedAndSendErrorEndsTransfer)
{
    auto c = Make(PROT_USB, 1);
    uint8_t v[4] = {};
    c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0);
    script.receiveErrors.push_back(static_cast<short>(0xD004));
    EXPECT_EQ(Run(*c), static_cast<short>(0x2006));
    EXPECT_EQ(Hex(script.sent.back()), "80 F0 30 00 00 00 00 05");
    uint32_t full = 0;
    EXPECT_TRUE(c->GetAbortCode(&full));
    EXPECT_EQ(full, 0xFFFFD004u);  // the channel's error, sign-extended

    // A device that has gone: the abort frame cannot be sent either; the send's error wins.
    script = Script{};
    // The client stands in SDO_ERROR from the first half; a failed transfer does not prevent a new
    // start.
    c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0);
    // Sends the request while sending still works, so that only the abort frame meets the send
    // error set below. Both result pointers may be null.
    c->Poll(nullptr, nullptr);
    script.receiveErrors.push_back(static_cast<short>(0xD00A));
    script.sendError = static_cast<short>(0xD00A);
    EXPECT_EQ(Run(*c), static_cast<short>(0xD00A));
    EXPECT_EQ(c->State(), SDO_ERROR);
}

// A start checks its arguments before it takes on a transfer, so a refused one leaves the client
// idle. Without a callback the data must be present and a download may not exceed four bytes.
TEST_F(SdoClientTest, StartRefusals)
{
    auto bad = std::make_unique<C_SdoMast>(static_cast<T_PROTOCOL>(6), 0, std::make_unique<ScriptedChannel>(&script));
    uint8_t v[4] = {};
    EXPECT_EQ(bad->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0), static_cast<short>(0xA004));
    // An unknown protocol is refused before the channel is touched.
    EXPECT_EQ(script.resets, 0);

    auto c = Make(PROT_USB, 1);
    EXPECT_EQ(c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, nullptr, 0), static_cast<short>(0x201F));
    EXPECT_EQ(c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 8, v, 0), static_cast<short>(0x201F));
    EXPECT_EQ(c->StartUpload(nullptr, nullptr, 1, 0x30F9, 0, 4, nullptr, 3), static_cast<short>(0x201F));
    EXPECT_EQ(c->State(), SDO_IDLE);

    ASSERT_EQ(c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0), 0);
    // Taken as a baseline because the starts above may have reset the channel too.
    int resets = script.resets;
    EXPECT_EQ(c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0), static_cast<short>(0x200B));
    EXPECT_EQ(script.resets, resets + 1);  // the channel was reset all the same
    // Moves the client from having a request to send to waiting for its answer; a start is refused
    // in either state, for uploads as for downloads.
    c->Poll(nullptr, nullptr);
    EXPECT_EQ(c->StartUpload(nullptr, nullptr, 1, 0x30F9, 0, 4, v, 0), static_cast<short>(0x200B));
}

// ResendRequest is a global flag that the next poll turns into one repeat command to the channel
// and then clears, so one request gives one repeat. An abort by the owner sends code 0 and leads
// to SDO_IDLE, unlike the aborts by cause, which end in SDO_ERROR.
TEST_F(SdoClientTest, RepeatRequestAndOwnerAbort)
{
    auto c = Make(PROT_ETHERNET, 1);
    uint8_t v[4] = {};
    c->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0);
    c->Poll(nullptr, nullptr);
    fwl::ResendRequest = 1;
    c->Poll(nullptr, nullptr);
    EXPECT_EQ(script.repeats, 1);
    EXPECT_EQ(fwl::ResendRequest, 0);
    c->Abort();
    EXPECT_EQ(Hex(script.sent.back()), "80 F0 30 00 00 00 00 00");
    EXPECT_EQ(c->State(), SDO_IDLE);
}

}  // namespace

// The scripted channel notes the bound and returns at once, so `waits` shows whether the client
// passed a wait on. It does so only between sending a request and taking its answer; a wait at
// another time would hold up a caller for whom nothing can arrive.
TEST_F(SdoClientTest, WaitsForTheChannelOnlyWhileAnAnswerIsAwaited)
{
    auto c = Make(PROT_USB, 1);
    c->WaitForAnswer(2);
    EXPECT_TRUE(script.waits.empty()) << "idle: nothing to wait for";
    uint8_t v[4] = {1, 0, 0, 0};
    ASSERT_EQ(c->StartDownload(nullptr, nullptr, 1, 0x30FC, 0, 4, v, 0), 0);
    c->WaitForAnswer(2);
    EXPECT_TRUE(script.waits.empty()) << "the request is not sent yet";
    short e = 0;
    uint32_t n = 0;
    ASSERT_EQ(c->Poll(&e, &n), 1);
    c->WaitForAnswer(0);
    EXPECT_TRUE(script.waits.empty()) << "a bound of 0 does not wait";
    c->WaitForAnswer(2);
    EXPECT_EQ(script.waits, (std::vector<uint32_t>{2}));
    script.answers.push_back(Frame({0x60, 0xFC, 0x30, 0, 0, 0, 0, 0}));
    ASSERT_EQ(c->Poll(&e, &n), 0);
    c->WaitForAnswer(2);
    // The size is still 1 from the wait before, so the call after the end added none.
    EXPECT_EQ(script.waits.size(), 1u) << "done: nothing to wait for";
}

TEST_F(SdoClientTest, AShortEightByteSegmentDeliversOnlyTheBytesThatCame)
{
    // A CAN message may carry fewer than 8 bytes: the data it lacks did not arrive and is not
    // taken from the frame before it.
    auto c = Make(PROT_CANOPEN, 0);
    uint8_t sink[32];
    // The marker value shows any byte written beyond the two that arrived.
    std::fill(std::begin(sink), std::end(sink), 0xEE);
    ASSERT_EQ(c->StartUpload(nullptr, nullptr, 1, 0x30F9, 0, sizeof sink, sink, 0), 0);
    script.answers.push_back(Frame({0x40, 0xF9, 0x30, 0, 0x11, 0x22, 0x33, 0x44}));  // segmented, no size
    // The command alone would declare seven data bytes; the frame's length of 3 limits them to
    // two. Both the count and the sink must follow the smaller number.
    script.answers.push_back(Frame({0x01, 0xAA, 0xBB}));  // n = 0 and c = 1, but two data bytes only
    uint32_t count = 0;
    EXPECT_EQ(Run(*c, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Bytes(sink, sink + 3), Frame({0xAA, 0xBB, 0xEE}));
}

// A channel that overrides nothing.
class BareChannel : public C_Comm {};

// The base class supplies a failing default for each operation, so an incomplete channel gives an
// error instead of false success. C_CommUnavailable must behave in the same way.
TEST(ChannelBase, EveryOperationAChannelDoesNotOverrideFailsAsNotInitialised)
{
    const short kNotInitialised = static_cast<short>(COMM_ERR_NOT_INITIALIZED);
    BareChannel bare;
    C_CommUnavailable unavailable;
    for (C_Comm* channel : {static_cast<C_Comm*>(&bare), static_cast<C_Comm*>(&unavailable)}) {
        uint8_t bytes[8] = {1, 2, 3};
        // 99 is a value no call should leave behind: it proves that the count is set to 0 even on
        // failure.
        short count = 99, error = 0;
        EXPECT_EQ(channel->Send(bytes, 3, &count, 0), kNotInitialised);
        EXPECT_EQ(count, 0);
        count = 99;
        EXPECT_EQ(channel->ReceiveBlock(bytes, 8, &count, 0, 1, 10), kNotInitialised);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(channel->PollBlock(&error, &count));  // finished, with its error
        EXPECT_EQ(error, kNotInitialised);
        error = 0;
        EXPECT_TRUE(channel->RcvReady(&error));  // something to report: the error
        EXPECT_EQ(error, kNotInitialised);
        // Must come back as 0, or the caller would take the old contents of `bytes` for a received
        // frame.
        uint16_t length = 8;
        channel->ReadMsg(bytes, &length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(channel->OpenObjects(0x600, 0x580), kNotInitialised);
    }
}

// StartDownload returns 0 over a dead channel because it only prepares the transfer; the channel's
// error appears when polling sends or opens. The code reaches the caller unchanged, and on CAN the
// state tells a failed opening apart.
TEST_F(SdoClientTest, ATransferOverAChannelWithoutOperationsFailsWithItsCode)
{
    const short kNotInitialised = static_cast<short>(COMM_ERR_NOT_INITIALIZED);
    uint8_t v[4] = {};
    // USB sends without opening anything: the send fails.
    auto usb = std::make_unique<C_SdoMast>(PROT_USB, 1, std::make_unique<BareChannel>());
    ASSERT_EQ(usb->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0), 0);
    EXPECT_EQ(Run(*usb), kNotInitialised);
    EXPECT_NE(usb->State(), SDO_DONE);
    // CAN opens its objects first: the opening fails.
    auto can = std::make_unique<C_SdoMast>(PROT_CANOPEN, 0, std::make_unique<BareChannel>());
    ASSERT_EQ(can->StartDownload(nullptr, nullptr, 1, 0x30F0, 0, 4, v, 0), 0);
    EXPECT_EQ(Run(*can), kNotInitialised);
    EXPECT_EQ(can->State(), SDO_OPEN_FAILED);
}
