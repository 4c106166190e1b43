// The simulated device's configuration side, spoken to with raw messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "DeviceModel.h"
#include "config/ConfigService.h"
#include "tests/RawMessages.h"

using namespace qzsim;
using qzsim::test::Ask;
using qzsim::test::Request;

namespace {

// The device's messages carry numbers low byte first, so 5 becomes 05 00 and 512 becomes 00 02.
std::vector<uint8_t> Number(uint16_t n) { return {uint8_t(n), uint8_t(n >> 8)}; }

// Each byte is one above the last, wrapping at 256, so a shifted or shortened record can't compare
// equal by chance. Seed 0x10 gives 0x10 to 0x43.
std::array<uint8_t, 52> Record(uint8_t seed)
{
    std::array<uint8_t, 52> r;
    for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(seed + i);
    return r;
}

}  // namespace

// Takes entry 5 through its whole life: unused, written, read back and cleared. In an answer, byte
// 2 is the command echo, byte 3 the payload length, and the payload starts at byte 4.
TEST(DevsimConfig, FunctionEntriesWriteReadDelete)
{
    DeviceModel m;
    ConfigService& svc = *m.Extension<ConfigService>();
    EXPECT_EQ(svc.functions().size(), 512u);

    auto unused = Ask(m, 0x24, Number(5));
    EXPECT_EQ(unused[2], 0x64);  // read echo with "no data"
    // An unused entry's payload is the two-byte number alone, with no record behind it.
    EXPECT_EQ(unused[3], 2);
    EXPECT_EQ(unused[4], 5);

    // A write carries the number and then the record: 2 + 52 = 54 payload bytes.
    std::vector<uint8_t> write = Number(5);
    auto rec = Record(0x10);
    write.insert(write.end(), rec.begin(), rec.end());
    auto ack = Ask(m, 0x04, write);
    EXPECT_EQ(ack[2], 0x04);

    auto used = Ask(m, 0x24, Number(5));
    EXPECT_EQ(used[2], 0x24);
    EXPECT_EQ(used[3], 54);
    // The number fills bytes 4 and 5, so the record starts at byte 6.
    EXPECT_EQ(0, std::memcmp(used.data() + 6, rec.data(), 52));
    ASSERT_TRUE(svc.Packed(5).has_value());
    EXPECT_EQ(*svc.Packed(5), rec);

    // The empty write is 0x04 with bit 6 set (0x44), and it needs only the number.
    EXPECT_EQ(Ask(m, 0x44, Number(5))[2], 0x44);
    EXPECT_FALSE(svc.Packed(5).has_value());
    EXPECT_EQ(Ask(m, 0x24, Number(5))[2], 0x64);

    // Outside the device's functions, and a write that carries no record.
    EXPECT_EQ(Ask(m, 0x24, Number(512))[2], 0xA4);
    // Number 3 is in range, so the refusal comes from the absent record. A refusal echoes the
    // command with bit 7 set: 0x04 becomes 0x84.
    EXPECT_EQ(Ask(m, 0x04, Number(3))[2], 0x84);
}

TEST(DevsimConfig, SmallModelHoldsFourFunctions)
{
    DeviceModel m(MakeProfile("small"));
    ConfigService& svc = *m.Extension<ConfigService>();
    EXPECT_EQ(svc.functions().size(), 4u);
    EXPECT_EQ(Ask(m, 0x24, Number(3))[2], 0x64);
    // Entries count from 0, so 4 is the first number past the end. The mask looks at the error bit
    // alone.
    EXPECT_EQ(Ask(m, 0x24, Number(4))[2] & 0x80, 0x80);
}

TEST(DevsimConfig, RecordFormatsOfOlderAndNewerDevices)
{
    DeviceProfile newer = MakeProfile("standard");
    // The version has to be in the profile before the model is built from it, because the record
    // format follows from it.
    newer.paramVersion = 0x32333843;  // 67 settings, 56-byte records
    DeviceModel m(newer);
    ConfigService& svc = *m.Extension<ConfigService>();
    // The four extra bytes lengthen the 52-byte form to this device's 56 bytes.
    svc.Store(7, Record(1), {9, 0, 0, 4});
    auto a = Ask(m, 0x24, Number(7));
    // 2 number bytes + 56 record bytes. The extra bytes follow at 6 + 52 = 58 and end at 61.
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
    // The request still brings 52 record bytes; a device with the shorter format keeps the first
    // 48.
    Ask(o, 0x04, write);
    auto b = Ask(o, 0x24, Number(1));
    EXPECT_EQ(b[3], 50);
    EXPECT_EQ(0, std::memcmp(b.data() + 6, rec.data(), 48));
    // Byte 54 is the first one behind the 48-byte record (6 + 48). Had the record not been cut,
    // 0x40 + 48 = 0x70 would stand here.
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
    // A parameter beyond the device's settings is refused on the wire as well, with 0x23 echoed as
    // 0xA3.
    EXPECT_EQ(Ask(old, 0x23, Number(18))[2], 0xA3);
}

// What the device's settings accept, setting by setting, as the settings dialog offers them:
// a range, or a list of codes. A setting split into a low byte and a high part is checked whole.
struct Accepted {
    std::vector<uint16_t> ids;  // one id, or the low byte's and the high part's
    const char* what;
    // Both limits are inclusive, and they are not looked at when codes are given.
    int32_t min = 0, max = 0;
    std::vector<int32_t> codes = {};  // when not empty: these values only
};

const std::vector<Accepted>& AcceptedSettings()
{
    static const std::vector<Accepted> table = {
        {{11}, "return travel monitoring", 0, 1},
        {{4}, "rotation direction", 0, 1},
        {{12}, "power-on move", 0, 1},
        {{6}, "scanner type code", 0, 9},
        {{1}, "output 1 polarity", 0, 1},
        {{2}, "output 2 polarity", 0, 1},
        {{32}, "output 3 polarity", 0, 1},
        {{33}, "output 4 polarity", 0, 1},
        {{14}, "output state for OK/KO", 0, 2},
        {{13}, "output signal mode", 0, 1},
        {{34}, "counter clear by teach", 0, 1},
        {{35}, "Profibus address", -100, 127},
        {{36}, "area reference of new functions", 0, 1},
        {{3}, "mode of new functions", 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 128, 129, 130, 131}},
        {{37}, "return mode of new functions", 0, 4},
        {{38}, "return angle of new functions", -32767, 32767},
        {{40}, "teach angle of new functions", -32767, 32767},
        {{5}, "tolerance of new functions", 1, 32767},
        {{0}, "intensity of new functions", 0, 7},
        {{41}, "output 1 function of new functions", 0, 14},
        {{42}, "output 2 function of new functions", 0, 14},
        {{43}, "output 3 function of new functions", 0, 14},
        {{44}, "output 4 function of new functions", 0, 14},
        {{45}, "area limit 1a", -32767, 32767},
        {{46}, "area limit 1b", -32767, 32767},
        {{47}, "area limit 2a", -32767, 32767},
        {{48}, "area limit 2b", -32767, 32767},
        {{22, 23}, "vertical distance", 0, 1000000},
        {{24, 25}, "reference angle", -36000, 36000},
        {{26, 27}, "reference tool length", -1000000, 1000000},
        {{21}, "setup flag", 0, 1},
        {{7, 8}, "position 1", -1000000, 1000000},
        {{9, 10}, "position 2", -1000000, 1000000},
        {{20}, "crash-free area", -1000000, 1000000},
        {{18}, "home position offset", -1000000, 1000000},
        {{19}, "tool change time", 0, 1000},
        {{15}, "limit position", -1000000, 1000000},
        {{68}, "outputs time", 1, 30000},
        {{53}, "input 1 function", 0, 0, {1, 4, 5}},
        {{55}, "input 3 function", 0, 0, {3, 4, 5, 6, 7, 8}},
        {{69}, "scanning mode", 0, 2},
        {{70}, "preposition intensity", 0, 0, {0, 1, 2, 9}},
        {{72}, "re-reference monitoring", 0, 1},
        {{73}, "home position variant", 0, 1},
        {{74}, "KO measurement", 0, 1},
        {{79}, "DeviceNet options", 0, 0x7FFF},
        {{80}, "DeviceNet MAC id", -100, 127},
        {{81}, "DeviceNet baud rate", 0, 2},
        {{82}, "crash-free area reference", 0, 1},
        {{83}, "KO rescan", 0, 3},
        {{86}, "tolerance of DIP-switch setting 00", 1, 32767},
        {{87}, "tolerance of DIP-switch setting 01", 1, 32767},
        {{88}, "tolerance of DIP-switch setting 10", 1, 32767},
        {{89}, "tolerance of DIP-switch setting 11", 1, 32767},
        {{90}, "minimum teach position", 0, 32767},
        {{91}, "preposition offset", -32767, 32767},
        {{85}, "tolerance offset", -32767, 32767},
        {{100}, "additional teach cycles", 0, 4},
        {{104}, "relay switch", 0, 1},
    };
    return table;
}

// Checks the values the model holds now against the table and reports each mismatch under the
// setting's name. It changes no parameter, so it can run before and after a reset.
void ExpectAcceptedSettings(DeviceModel& m)
{
    size_t checked = 0;
    for (const Accepted& a : AcceptedSettings()) {
        // Membership is tested first because operator[] on a map would insert the id and so give
        // the device a parameter it lacks.
        if (!m.parameters().count(a.ids[0])) continue;  // beyond the settings of this device
        int32_t v = m.parameters()[a.ids[0]];
        // Joins a split setting: low byte 0x60 and high part 0xFFFF73 give 0xFFFF7360, which is
        // -36000. Working unsigned keeps the shift well defined for a negative high part.
        if (a.ids.size() == 2) v = int32_t(uint32_t(v & 0xFF) | uint32_t(m.parameters()[a.ids[1]]) << 8);
        if (a.codes.empty()) {
            EXPECT_GE(v, a.min) << a.what;
            EXPECT_LE(v, a.max) << a.what;
        } else {
            EXPECT_TRUE(std::find(a.codes.begin(), a.codes.end(), v) != a.codes.end()) << a.what << " = " << v;
        }
        ++checked;
    }
    // Every device holds at least its first 36 settings: 34 rows here (one of them is shown
    // nowhere, and the variant has no parameter).
    EXPECT_GE(checked, 34u);
}

TEST(DevsimConfig, FactorySettingsAreValuesTheSettingsAccept)
{
    for (const std::string& name : ProfileNames()) {
        // The expectations fail inside a shared helper, so the traces are what tells which profile
        // and which stage was being checked.
        SCOPED_TRACE(name);
        // A fresh model for each profile keeps the overwritten values of one round out of the
        // next.
        DeviceModel m(MakeProfile(name));
        {
            SCOPED_TRACE("new");
            ExpectAcceptedSettings(m);
        }
        // Settings changed, then the factory defaults (system command 1) bring them back.
        for (auto& [id, value] : m.parameters())
            if (id != 28 && id != 66 && (id < 75 || id > 78)) value = -12345;
        EXPECT_EQ(Ask(m, 0x02, {9, 1, 0})[2], 0x02);
        {
            SCOPED_TRACE("after factory defaults");
            // A 0 to 1 setting still at -12345 fails here. Rows that reach to -32767 or below
            // accept that value, so they can't show whether the reset touched them.
            ExpectAcceptedSettings(m);
        }
    }
}

// A refused write has to leave the stored value alone, while writes to other parameters go on
// working.
TEST(DevsimConfig, RefusedParameterWrite)
{
    DeviceModel m;
    ConfigService& svc = *m.Extension<ConfigService>();
    svc.refusedWrites().insert(11);
    std::vector<uint8_t> w = Number(11);
    // The value follows the id as four bytes, low byte first, so this asks for 1.
    w.insert(w.end(), {1, 0, 0, 0});
    auto a = Ask(m, 0x03, w);
    EXPECT_EQ(a[2], 0x83);
    // An error answer has the error number in byte 4 and the section that raised it in byte 5.
    EXPECT_EQ(a[4], 32);
    EXPECT_EQ(a[5], 3);
    // The value is still the factory 0, not the 1 that was sent.
    EXPECT_EQ(m.parameters()[11], 0);
    std::vector<uint8_t> w4 = Number(4);
    // Four different bytes show that the full 32 bits are stored and in the right order.
    w4.insert(w4.end(), {0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(Ask(m, 0x03, w4)[2], 0x03);
    EXPECT_EQ(m.parameters()[4], 0x12345678);
}

TEST(DevsimConfig, StopEndsScanningAfterSomePolls)
{
    DeviceModel m;
    ConfigService& svc = *m.Extension<ConfigService>();
    svc.scanEndsAfterPolls() = 2;
    // Bit 1 of the state bits is the scanning state. It is set by hand because no scan is started
    // here.
    m.status().stateBits |= 0x02;
    std::vector<uint8_t> stop(55, 0);
    stop[0] = 7;
    stop[1] = stop[2] = 0xFF;
    EXPECT_EQ(Ask(m, 0x02, stop)[2], 0x02);
    EXPECT_EQ(svc.stops(), 1);
    // With a count of 2, the first two status answers after the stop still show scanning and the
    // third shows it ended. Each request moves the countdown on, so the order of these three lines
    // matters.
    EXPECT_TRUE(Ask(m, 0x21, {})[4] & 0x02);
    EXPECT_TRUE(Ask(m, 0x21, {})[4] & 0x02);
    EXPECT_FALSE(Ask(m, 0x21, {})[4] & 0x02);

    std::vector<uint8_t> reset(55, 0);
    reset[0] = 9;
    reset[1] = 3;
    Ask(m, 0x02, reset);
    EXPECT_EQ(svc.resets(), 1);
    // The model records the stop and the reset; the status requests between them are not direct
    // commands and don't count.
    EXPECT_EQ(m.directCommands().size(), 2u);
}

TEST(DevsimConfig, FunctionAnswerFaultsAndWireLog)
{
    DeviceModel m;
    ConfigService& svc = *m.Extension<ConfigService>();
    svc.Store(0, Record(0x20));
    svc.Store(1, Record(0x30));
    svc.Store(2, Record(0x40));
    // The fields are function, kind, payload length and fill, so each of the three entries gets
    // its own fault.
    svc.functionFaults().push_back({0, FunctionAnswerFault::ShortAnswer, 30, 0});
    svc.functionFaults().push_back({1, FunctionAnswerFault::LongAnswer, 62, 0x5A});
    svc.functionFaults().push_back({2, FunctionAnswerFault::OtherNumber, 0, 0});
    auto s = Ask(m, 0x24, Number(0));
    EXPECT_EQ(s[3], 30);
    // A payload of 30 ends at byte 33, so byte 40 lies behind it. Undamaged, it would hold 0x20 +
    // 34 = 0x42.
    EXPECT_EQ(s[40], 0);
    auto l = Ask(m, 0x24, Number(1));
    EXPECT_EQ(l[3], 62);
    // A normal answer ends at byte 57 (4 + 54 - 1). The longer length takes in fill bytes from 58
    // on.
    EXPECT_EQ(l[58], 0x5A);
    EXPECT_EQ(l[62], 0x5A);
    EXPECT_EQ(Ask(m, 0x24, Number(2))[4], 3);
    // The log names the function that was asked for, so the last entry is 2 although the answer
    // said 3. Store sends no message and leaves no entry.
    EXPECT_EQ(WireLog(m), (std::vector<std::string>{"24:0", "24:1", "24:2"}));
}
