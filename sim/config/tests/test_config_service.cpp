// The simulated device's configuration side, spoken to with raw messages.
#include <gtest/gtest.h>

#include <cstring>

#include "DeviceModel.h"
#include "config/ConfigService.h"
#include "tests/RawMessages.h"

using namespace qzsim;
using qzsim::test::Ask;
using qzsim::test::Request;

namespace {

std::vector<uint8_t> Number(uint16_t n) { return {uint8_t(n), uint8_t(n >> 8)}; }

std::array<uint8_t, 52> Record(uint8_t seed)
{
    std::array<uint8_t, 52> r;
    for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(seed + i);
    return r;
}

}  // namespace

TEST(DevsimConfig, FunctionEntriesWriteReadDelete)
{
    DeviceModel m;
    ConfigService& svc = *m.Extension<ConfigService>();
    EXPECT_EQ(svc.functions().size(), 512u);

    auto unused = Ask(m, 0x24, Number(5));
    EXPECT_EQ(unused[2], 0x64);  // read echo with "no data"
    EXPECT_EQ(unused[3], 2);
    EXPECT_EQ(unused[4], 5);

    std::vector<uint8_t> write = Number(5);
    auto rec = Record(0x10);
    write.insert(write.end(), rec.begin(), rec.end());
    auto ack = Ask(m, 0x04, write);
    EXPECT_EQ(ack[2], 0x04);

    auto used = Ask(m, 0x24, Number(5));
    EXPECT_EQ(used[2], 0x24);
    EXPECT_EQ(used[3], 54);
    EXPECT_EQ(0, std::memcmp(used.data() + 6, rec.data(), 52));
    ASSERT_TRUE(svc.Packed(5).has_value());
    EXPECT_EQ(*svc.Packed(5), rec);

    EXPECT_EQ(Ask(m, 0x44, Number(5))[2], 0x44);
    EXPECT_FALSE(svc.Packed(5).has_value());
    EXPECT_EQ(Ask(m, 0x24, Number(5))[2], 0x64);

    // Outside the device's functions, and a write that carries no record.
    EXPECT_EQ(Ask(m, 0x24, Number(512))[2], 0xA4);
    EXPECT_EQ(Ask(m, 0x04, Number(3))[2], 0x84);
}

TEST(DevsimConfig, SmallModelHoldsFourFunctions)
{
    DeviceModel m(MakeProfile("small"));
    ConfigService& svc = *m.Extension<ConfigService>();
    EXPECT_EQ(svc.functions().size(), 4u);
    EXPECT_EQ(Ask(m, 0x24, Number(3))[2], 0x64);
    EXPECT_EQ(Ask(m, 0x24, Number(4))[2] & 0x80, 0x80);
}

TEST(DevsimConfig, RecordFormatsOfOlderAndNewerDevices)
{
    DeviceProfile newer = MakeProfile("standard");
    newer.paramVersion = 0x32333843;  // 67 settings, 56-byte records
    DeviceModel m(newer);
    ConfigService& svc = *m.Extension<ConfigService>();
    svc.Store(7, Record(1), {9, 0, 0, 4});
    auto a = Ask(m, 0x24, Number(7));
    EXPECT_EQ(a[3], 58);
    EXPECT_EQ(a[58], 9);
    EXPECT_EQ(a[61], 4);

    DeviceProfile older = MakeProfile("standard");
    older.paramVersion = 0x32333043;  // 48-byte records
    DeviceModel o(older);
    EXPECT_EQ(o.Extension<ConfigService>()->recordFormat(), 48);
    std::vector<uint8_t> write = Number(1);
    auto rec = Record(0x40);
    write.insert(write.end(), rec.begin(), rec.end());
    Ask(o, 0x04, write);
    auto b = Ask(o, 0x24, Number(1));
    EXPECT_EQ(b[3], 50);
    EXPECT_EQ(0, std::memcmp(b.data() + 6, rec.data(), 48));
    EXPECT_EQ(b[54], 0);
}

TEST(DevsimConfig, SettingParametersFollowTheParameterVersion)
{
    DeviceModel full;
    ASSERT_NE(full.Extension<ConfigService>(), nullptr);
    EXPECT_TRUE(full.parameters().count(104));  // the last setting
    EXPECT_TRUE(full.parameters().count(17));

    DeviceModel old(MakeProfile("old"));       // no parameter version: 36 settings
    EXPECT_TRUE(old.parameters().count(20));   // setting 35, the crash-free area
    EXPECT_FALSE(old.parameters().count(18));  // setting 36 is beyond the device
    EXPECT_EQ(Ask(old, 0x23, Number(18))[2], 0xA3);
}

TEST(DevsimConfig, RefusedParameterWrite)
{
    DeviceModel m;
    ConfigService& svc = *m.Extension<ConfigService>();
    svc.refusedWrites().insert(11);
    std::vector<uint8_t> w = Number(11);
    w.insert(w.end(), {1, 0, 0, 0});
    auto a = Ask(m, 0x03, w);
    EXPECT_EQ(a[2], 0x83);
    EXPECT_EQ(a[4], 32);
    EXPECT_EQ(a[5], 3);
    EXPECT_EQ(m.parameters()[11], 0);
    std::vector<uint8_t> w4 = Number(4);
    w4.insert(w4.end(), {0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(Ask(m, 0x03, w4)[2], 0x03);
    EXPECT_EQ(m.parameters()[4], 0x12345678);
}

TEST(DevsimConfig, StopEndsScanningAfterSomePolls)
{
    DeviceModel m;
    ConfigService& svc = *m.Extension<ConfigService>();
    svc.scanEndsAfterPolls() = 2;
    m.status().stateBits |= 0x02;
    std::vector<uint8_t> stop(55, 0);
    stop[0] = 7;
    stop[1] = stop[2] = 0xFF;
    EXPECT_EQ(Ask(m, 0x02, stop)[2], 0x02);
    EXPECT_EQ(svc.stops(), 1);
    EXPECT_TRUE(Ask(m, 0x21, {})[4] & 0x02);
    EXPECT_TRUE(Ask(m, 0x21, {})[4] & 0x02);
    EXPECT_FALSE(Ask(m, 0x21, {})[4] & 0x02);

    std::vector<uint8_t> reset(55, 0);
    reset[0] = 9;
    reset[1] = 3;
    Ask(m, 0x02, reset);
    EXPECT_EQ(svc.resets(), 1);
    EXPECT_EQ(m.directCommands().size(), 2u);
}

TEST(DevsimConfig, FunctionAnswerFaultsAndWireLog)
{
    DeviceModel m;
    ConfigService& svc = *m.Extension<ConfigService>();
    svc.Store(0, Record(0x20));
    svc.Store(1, Record(0x30));
    svc.Store(2, Record(0x40));
    svc.functionFaults().push_back({0, FunctionAnswerFault::ShortAnswer, 30, 0});
    svc.functionFaults().push_back({1, FunctionAnswerFault::LongAnswer, 62, 0x5A});
    svc.functionFaults().push_back({2, FunctionAnswerFault::OtherNumber, 0, 0});
    auto s = Ask(m, 0x24, Number(0));
    EXPECT_EQ(s[3], 30);
    EXPECT_EQ(s[40], 0);
    auto l = Ask(m, 0x24, Number(1));
    EXPECT_EQ(l[3], 62);
    EXPECT_EQ(l[58], 0x5A);
    EXPECT_EQ(l[62], 0x5A);
    EXPECT_EQ(Ask(m, 0x24, Number(2))[4], 3);
    EXPECT_EQ(WireLog(m), (std::vector<std::string>{"24:0", "24:1", "24:2"}));
}
