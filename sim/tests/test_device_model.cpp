// The simulated device's answers, taken from output reports as the link sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DeviceModel.h"
#include "FaultOptions.h"

using namespace qzsim;

namespace {

// An output report (without report-id byte) carrying one message.
std::vector<uint8_t> Request(uint8_t seq, uint8_t command, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> r(64, 0xEE);  // filler that must not matter
    r[0] = 63;
    r[1] = seq;
    r[2] = 0xBB;
    r[3] = command;
    r[4] = uint8_t(payload.size());
    // The copy is not clamped to the report, so a payload may hold at most 59 bytes, the 64 less
    // the five in front of it.
    if (!payload.empty()) std::memcpy(r.data() + 5, payload.data(), payload.size());
    return r;
}

// Message bytes of the single answer report.
std::vector<uint8_t> One(DeviceModel& m, const std::vector<uint8_t>& req)
{
    auto out = m.HandleReport(req.data(), req.size(), nullptr);
    EXPECT_EQ(out.size(), 1u);
    if (out.empty()) return {};
    EXPECT_EQ(out[0].report.size(), 64u);
    // The length byte is dropped, so in the result index 2 is the command, index 3 the payload
    // length, and the payload starts at index 4.
    const uint8_t n = out[0].report[0];
    return std::vector<uint8_t>(out[0].report.begin() + 1, out[0].report.begin() + 1 + n);
}

}  // namespace

TEST(DeviceModel, StatusAnswerCarriesTheFiftyByteRecord)
{
    DeviceModel m;
    m.Locked([](DeviceModel& d) {
        d.status().currentAngle = -12345;
        d.status().statusFlags = 0x0102;
        d.status().traceState = 0x5A;
        return 0;
    });
    auto a = One(m, Request(9, 0x21, {}));
    // The 4 bytes in front of the payload and the 50 of the record make 54. It is an ASSERT
    // because the reads below reach index 52.
    ASSERT_EQ(a.size(), 54u);
    EXPECT_EQ(a[2], 0x21);
    EXPECT_EQ(a[3], 50);
    int32_t angle;
    std::memcpy(&angle, &a[4 + 2], 4);
    EXPECT_EQ(angle, -12345);
    EXPECT_EQ(a[4 + 40], 0x02);
    EXPECT_EQ(a[4 + 41], 0x01);
    EXPECT_EQ(a[4 + 48], 0x5A);
    EXPECT_EQ(m.sequenceNumbers().back(), 9);
}

TEST(DeviceModel, ParametersAreReadWrittenAndUnknownOnesRefused)
{
    DeviceProfile p = MakeProfile("standard");
    p.parameters[120] = 777;
    DeviceModel m(p);
    // Numbers go low byte first: {120, 0} is parameter 120, and the answer's 6 bytes are 2 for
    // that number and 4 for the value.
    auto a = One(m, Request(0, 0x23, {120, 0}));
    ASSERT_EQ(a[3], 6);
    EXPECT_EQ(a[4] | (a[5] << 8), 120);
    EXPECT_EQ(a[6] | (a[7] << 8), 777);

    // The new value is 0x00002710, which is 10000.
    a = One(m, Request(0, 0x03, {120, 0, 0x10, 0x27, 0, 0}));
    EXPECT_EQ(a[2], 0x03);
    EXPECT_EQ(m.parameters()[120], 10000);

    // 0x3039 is 12345, a number the profile does not hold. A refusal repeats the command with its
    // top bit set, so 0x23 comes back as 0xA3.
    a = One(m, Request(0, 0x23, {0x39, 0x30}));
    EXPECT_EQ(a[2], 0x23 | 0x80);
    EXPECT_EQ(a[3], 2);
    EXPECT_EQ(a[4], kErrUnknownObject);
    EXPECT_EQ(a[5], kSectionDevice);
}

TEST(DeviceModel, MemoryPiecesAreBoundedByAreaAndPieceSize)
{
    DeviceModel m;
    // The request names the area, a four-byte offset and the count. The answer has 6 bytes before
    // the data, so its payload is 6 + 49 = 55 and the data starts at 4 + 6 = 10.
    auto a = One(m, Request(0, 0x25, {2, 10, 0, 0, 0, 49}));
    ASSERT_EQ(a[3], 55);
    EXPECT_EQ(0, std::memcmp(&a[10], m.memoryArea(2).data() + 10, 49));
    a = One(m, Request(0, 0x25, {2, 10, 0, 0, 0, 50}));  // piece too large
    EXPECT_EQ(a[2] & 0x80, 0x80);
    a = One(m, Request(0, 0x25, {2, 0x87, 0xBB, 0, 0, 2}));  // 48007: one byte left
    EXPECT_EQ(a[2] & 0x80, 0x80);
    a = One(m, Request(0, 0x25, {9, 0, 0, 0, 0, 1}));  // no such area
    EXPECT_EQ(a[4], kErrUnknownObject);

    // Bytes 1 to 4 are the offset 0x100 = 256 and byte 5 is the count. The payload is padded to
    // its full 59 bytes, so only the count tells that 3 of them are data.
    std::vector<uint8_t> w = {3, 0, 1, 0, 0, 3, 0xA1, 0xA2, 0xA3};
    w.resize(59, 0);
    a = One(m, Request(0, 0x05, w));
    EXPECT_EQ(a[2], 0x05);
    EXPECT_EQ(m.memoryArea(3)[256], 0xA1);
    EXPECT_EQ(m.memoryArea(3)[258], 0xA3);
}

TEST(DeviceModel, InformationBlocksFollowTheProfile)
{
    DeviceModel standard;
    auto a = One(standard, Request(0, 0x2A, {2}));
    EXPECT_EQ(a[3], 19);  // carries the article code
    EXPECT_EQ(a[4], 2);
    EXPECT_EQ(a[5], 1);
    EXPECT_EQ(a[6], 15);
    EXPECT_EQ(a[7], 13);
    a = One(standard, Request(0, 0x2A, {0}));
    EXPECT_EQ(a[3], 59);
    // a[21] is payload offset 17. The string is read up to the first zero byte, so one has to
    // stand behind the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a[21])), "QZ Talvo9 standard");

    DeviceModel old(MakeProfile("old"));
    a = One(old, Request(0, 0x2A, {2}));
    EXPECT_EQ(a[3], 17);  // too short for an article code
    a = One(old, Request(0, 0x2A, {19}));
    EXPECT_EQ(a[2], 0xAA);
    a = One(old, Request(0, 0x23, {66, 0}));
    EXPECT_EQ(a[2], 0xA3);
}

TEST(DeviceModel, FaultsApplyToTheirRequestsAfterSkipAndCount)
{
    DeviceModel m;
    Fault f;
    // skip=1 lets the first matching request pass and count=1 spoils the one after it. The request
    // for id 66 in between must not use up the count, or the next one for id 28 would be answered
    // normally.
    ASSERT_TRUE(ParseFault("error,cmd=0x23,id=28,skip=1,count=1,code=12,section=3,param=4", f, nullptr));
    m.AddFault(f);
    auto a = One(m, Request(0, 0x23, {28, 0}));  // skipped
    EXPECT_EQ(a[2], 0x23);
    a = One(m, Request(0, 0x23, {66, 0}));  // other id
    EXPECT_EQ(a[2], 0x23);
    a = One(m, Request(0, 0x23, {28, 0}));
    EXPECT_EQ(a[2], 0xA3);
    EXPECT_EQ(a[3], 3);
    EXPECT_EQ(a[4], 12);
    EXPECT_EQ(a[6], 4);
    a = One(m, Request(0, 0x23, {28, 0}));  // used up
    EXPECT_EQ(a[2], 0x23);

    ASSERT_TRUE(ParseFault("length64,cmd=0x21", f, nullptr));
    m.AddFault(f);
    // This request goes to HandleReport directly: with a length byte of 64, One() would copy 64
    // bytes from index 1, one past the end of the report.
    auto req = Request(0, 0x21, {});
    auto out = m.HandleReport(req.data(), req.size(), nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].report[0], 64);

    ASSERT_TRUE(ParseFault("short-status,len=20", f, nullptr));
    m.AddFault(f);
    a = One(m, Request(0, 0x21, {}));
    EXPECT_EQ(a[3], 20);

    ASSERT_TRUE(ParseFault("unplug,delay=500", f, nullptr));
    m.AddFault(f);
    // An unplug has no answer report to carry it, so the model hands it to its caller through this
    // action, with the time until the replug.
    LinkAction action;
    out = m.HandleReport(req.data(), req.size(), &action);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(action.unplug);
    EXPECT_EQ(action.replugAfter.count(), 500);
}

TEST(DeviceModel, FaultOptionsAreCheckedStrictly)
{
    Fault f;
    std::string error;
    // In turn: no kind, an unknown kind, a key without a value, a value that is no number, a code
    // too large for its single answer byte, and an unknown key.
    for (const char* bad : {"", "explode", "late,delay", "late,delay=x", "error,code=300", "late,colour=1"}) {
        EXPECT_FALSE(ParseFault(bad, f, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(DeviceModel, MalformedReportsAreIgnoredAndHandlersCanBeAdded)
{
    DeviceModel m;
    std::vector<uint8_t> bad(64, 0);
    bad[0] = 64;  // length byte out of range
    EXPECT_TRUE(m.HandleReport(bad.data(), bad.size(), nullptr).empty());
    auto noMark = Request(0, 0x21, {});
    noMark[2] = 0x00;
    EXPECT_TRUE(m.HandleReport(noMark.data(), noMark.size(), nullptr).empty());

    m.RegisterHandler(0x29, [](DeviceModel&, const SimMessage& r, Reply& reply) {
        reply.Answer(r.payload(), 2, 0x40);  // empty set
    });
    auto a = One(m, Request(0, 0x29, {0x80, 1}));
    EXPECT_EQ(a[2], 0x69);

    m.Locked([](DeviceModel& d) { return d.bootLoaderMode() = true; });
    a = One(m, Request(0, 0x21, {}));
    EXPECT_EQ(a[3], 0);  // the boot loader's status has no payload
}

namespace {

// A simulator serving for a long time keeps bounded records of what it received: the newest.
TEST(DeviceModel, RecordsOfReceivedRequestsStayBounded)
{
    DeviceModel m;
    size_t largest = 0;
    for (int i = 0; i < 120000; ++i) {
        // The low byte of i is the sequence and the next byte the payload, so the last request (i
        // = 119999) is known by 191 and 212.
        const auto req = Request(uint8_t(i), 0x21, {uint8_t(i >> 8)});
        m.HandleReport(req.data(), req.size(), nullptr);
        // The sizes are taken after each request, so a record that outgrows the bound for a while
        // and is trimmed later still fails.
        largest = std::max({largest, m.rawReports().size(), m.receivedMessages().size(), m.sequenceNumbers().size()});
    }
    EXPECT_LE(largest, 50000u);
    ASSERT_FALSE(m.rawReports().empty());
    EXPECT_EQ(m.rawReports().back()[1], uint8_t(119999));
    EXPECT_EQ(m.receivedMessages().back().payload()[0], uint8_t(119999 >> 8));
    EXPECT_EQ(m.sequenceNumbers().back(), uint8_t(119999));
}

}  // namespace
