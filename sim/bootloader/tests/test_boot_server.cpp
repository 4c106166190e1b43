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
    EXPECT_EQ(Ask(s, F({0x23, 0xFC, 0x30, 0, 0x78, 0x56, 0x34, 0x12})), "60 FC 30 00 00 00 00 00");
    EXPECT_EQ(s.RequestParameter(), 0x12345678u);
    EXPECT_EQ(Ask(s, F({0x23, 0xF2, 0x30, 0, 0, 0, 0, 0})), "80 F2 30 00 03 00 00 08");
    EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 2, 1, 0, 0, 0})), "80 F0 30 02 04 00 00 08");
    EXPECT_EQ(Ask(s, F({0x20, 0xF0, 0x30, 0, 0, 9, 0, 0})), "80 F0 30 00 03 00 00 08");  // no domain
    EXPECT_EQ(Ask(s, F({0x00, 1, 2, 3, 4, 5, 6, 7})), "80 00 00 00 01 00 00 08");        // no transfer
    EXPECT_EQ(Ask(s, F({0xA0, 0, 0, 0, 0, 0, 0, 0})), "");
}

TEST(BootServer, BinBlockInEightByteSegments)
{
    BootLoaderServer s(EightByte());
    Ask(s, F({0x23, 0xF4, 0x30, 0, 0x40, 0, 0, 15}));
    Ask(s, F({0x23, 0xF5, 0x30, 0, 10, 0, 0, 0}));
    Ask(s, F({0x23, 0xF6, 0x30, 0, 0x04, 0, 0x00, 0x10}));  // 1000:0004
    EXPECT_EQ(Ask(s, F({0x20, 0xF7, 0x30, 0, 0, 9, 0, 0})), "60 F7 30 00 00 00 00 00");
    EXPECT_EQ(Ask(s, F({0x00, 1, 2, 3, 4, 5, 6, 7})), "20 00 00 00 00 00 00 00");
    EXPECT_EQ(Ask(s, F({0x19, 8, 9, 10, 0, 0, 0, 0})), "30 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(s.flash.Read(0x10004, 11)), "01 02 03 04 05 06 07 08 09 0A FF");
    ASSERT_EQ(s.binBlocks.size(), 1u);
    EXPECT_FALSE(s.ApplicationRunning());  // bit 6 set: more blocks follow
}

TEST(BootServer, RefusesWrongToggleAndWrongLength)
{
    BootLoaderServer s(EightByte());
    Ask(s, F({0x23, 0xF5, 0x30, 0, 3, 0, 0, 0}));
    Ask(s, F({0x20, 0xF7, 0x30, 0, 0, 9, 0, 0}));
    EXPECT_EQ(Ask(s, F({0x10, 1, 2, 3, 4, 5, 6, 7})), "80 F7 30 00 07 00 00 08");
    Ask(s, F({0x20, 0xF7, 0x30, 0, 0, 9, 0, 0}));
    EXPECT_EQ(Ask(s, F({0x07, 1, 2, 3, 4, 0, 0, 0})), "80 F7 30 00 02 00 00 08");  // 4 bytes, 3 announced
}

TEST(BootServer, HexDomainFillsMemoryAndStartsTheApplication)
{
    BootLoaderServer s;
    Ask(s, F({0x23, 0xF0, 0x30, 0, 0x01, 0, 0, 0}));
    Ask(s, F({0x20, 0xF1, 0x30, 0, 0, 9, 0, 0}));
    // :020000040801 / :0400100012345678 / :00000001
    EXPECT_EQ(Ask(s, F({0x00, ':', 2, 0, 0, 4, 0x01, 0x08})), "20 00 00 00 00 00 00 00");
    EXPECT_EQ(Ask(s, F({0x10, ':', 4, 0x10, 0, 0, 0x12, 0x34, 0x56, 0x78})), "30 00 00 00 00 00 00 00");
    EXPECT_EQ(Ask(s, F({0x01, ':', 0, 0, 0, 1})), "20 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(s.flash.Read(0x08010010, 4)), "12 34 56 78");
    EXPECT_TRUE(s.ApplicationRunning());
    EXPECT_EQ(s.TakeLeave(), BootLoaderServer::Leave::Restart);
    // The application answers the next request with the start marker and restarts.
    EXPECT_EQ(Ask(s, F({0x23, 0xFC, 0x30, 0, 1, 0, 0, 0})), "60 FC 30 00 44 33 22 11");
    EXPECT_FALSE(s.ApplicationRunning());
    EXPECT_EQ(s.TakeLeave(), BootLoaderServer::Leave::Restart);
}

TEST(BootServer, UploadInLargeForm)
{
    BootLoaderServer s;
    Bytes data(70);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    s.flash.Write(0x15000, data.data(), data.size());
    Ask(s, F({0x23, 0xF8, 0x30, 0, 0x41, 0, 0, 0}));
    Ask(s, F({0x23, 0xF5, 0x30, 0, 70, 0, 0, 0}));
    Ask(s, F({0x23, 0xF6, 0x30, 0, 0x00, 0x50, 0x00, 0x10}));  // 1000:5000, not normalised
    EXPECT_EQ(Ask(s, F({0x40, 0xF9, 0x30, 0, 0, 0, 0, 0})), "41 F9 30 00 46 00 00 00");
    auto first = s.OnFrame(F({0x60, 0, 1, 2, 3, 4, 5, 6}).data(), 8);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), 63u);
    EXPECT_EQ(first[0][0], 0x00);
    EXPECT_EQ(first[0][1], 0x00);
    auto second = s.OnFrame(F({0x70, 7, 8, 9, 10, 11, 12, 13}).data(), 8);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(Hex(second[0]), "11 3E 3F 40 41 42 43 44 45");
    EXPECT_EQ(Ask(s, F({0x60, 0, 0, 0, 0, 0, 0, 0})), "80 F9 30 00 01 00 00 08");  // transfer over
}

TEST(BootServer, InjectedFaults)
{
    {
        BootLoaderServer s;
        s.SetFault({BootFault::Silence, 0x30F0, 0, 0, 0});
        EXPECT_NE(Ask(s, F({0x23, 0xFC, 0x30, 0, 1, 0, 0, 0})), "");
        EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 0, 1, 0, 0, 0})), "");
        EXPECT_EQ(Ask(s, F({0x23, 0xFC, 0x30, 0, 1, 0, 0, 0})), "");  // stays silent
    }
    {
        BootLoaderServer s;
        s.SetFault({BootFault::Abort, 0, 1, 13, 0});
        EXPECT_EQ(Ask(s, F({0x23, 0xFC, 0x30, 0, 1, 0, 0, 0})), "60 FC 30 00 00 00 00 00");
        EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 0, 1, 0, 0, 0})), "80 F0 30 00 0D 00 00 08");
    }
    {
        BootLoaderServer s;
        s.SetFault({BootFault::RefuseStatus, 0x30F0, 0, 0, 0x55});
        EXPECT_EQ(Ask(s, F({0x23, 0xF0, 0x30, 0, 1, 0, 0, 0})), "60 F0 30 00 55 00 00 00");
    }
    {
        BootLoaderServer s(EightByte());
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
        largest = std::max(largest, s.writes.size());
    }
    EXPECT_LE(largest, 4096u);
    ASSERT_FALSE(s.writes.empty());
    EXPECT_EQ(s.writes.back().data, F({19999 & 0xFF, 19999 >> 8, 0, 0}));
}

TEST(BootFaultOptions, ParsesAndRefuses)
{
    qzsim::BootFaultPlan plan;
    std::string error;
    ASSERT_TRUE(qzsim::ParseBootFault("abort,index=0x30F7,after=3,reason=13", plan, &error)) << error;
    EXPECT_EQ(plan.kind, qzsim::BootFault::Abort);
    EXPECT_EQ(plan.index, 0x30F7);
    EXPECT_EQ(plan.after, 3u);
    EXPECT_EQ(plan.reason, 13);
    ASSERT_TRUE(qzsim::ParseBootFault("refuse,status=0x11223344", plan, &error));
    EXPECT_EQ(plan.status, 0x11223344u);
    EXPECT_FALSE(qzsim::ParseBootFault("explode", plan, &error));
    EXPECT_FALSE(qzsim::ParseBootFault("abort,reason=300", plan, &error));
    EXPECT_FALSE(qzsim::ParseBootFault("abort,colour=red", plan, &error));
    EXPECT_FALSE(qzsim::ParseBootFault("", plan, &error));
}

}  // namespace
