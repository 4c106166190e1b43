// The direct function command and the typed record conversions under the family in force.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "config/FamilyState.h"
#include "transfer/FunctionCommand.h"
#include "transfer/LinkAccess.h"
#include "transfer/PackedFunctionRecord.h"
#include "transfer/Transfer.h"

namespace {

// Saves the family flag when constructed and writes it back on destruction, so a test that leaves
// early through an ASSERT still restores it. Construct it before assigning FamilyFlag10, or it
// saves the changed value. It covers that flag alone: CurrentImage and MessageQueue are shared
// too, and the tests that use them reset them by hand.
struct FamilyGuard {
    int f10 = FamilyFlag10;
    ~FamilyGuard() { FamilyFlag10 = f10; }
};

FunctionRecord SampleFunction()
{
    // Value initialisation zeroes the bytes of ToolName after the terminator. The typed round trip
    // compares whole records with memcmp, so leftover bytes there would make equal names differ.
    FunctionRecord f{};
    f.Used = 1;
    std::strcpy(f.ToolName, "Drill 7");
    f.Mode = 2;
    f.BackMode = 4;
    f.BackAngle = -450;
    // Bit 4 (0x10) is clear here, as it is in the roles MakeCluster assigns, so when a queued
    // message has that bit set, the queueing code put it there.
    f.Flags = 0x21;
    f.ObjectAngle = 12345;
    f.TeachAngle = 9000;
    f.Tolerance = 300;
    f.Intensity = 3;
    f.Out1Funktion = 1;
    f.Out2Funktion = 2;
    f.Out3Funktion = 3;
    f.Out4Funktion = 4;
    f.Area1a = -100;
    f.Area1b = 100;
    f.Area2a = -200;
    f.Area2b = 200;
    f.Counter = 77;
    f.AlarmCounter = 1000;
    f.NextFunction = 8;
    // A negative link checks the sign as well: it travels as the 16-bit value 0xFFFF and has to
    // come back as -1, not 65535.
    f.NextFunctionKO = -1;
    f.BackModeKO = 1;
    // Links have no place in the packed record. Starting them at -1 makes it visible that
    // unpacking sets them to 0 instead of carrying them over.
    for (int32_t& l : f.Links) l = -1;
    return f;
}

}  // namespace

TEST(FunctionCommand, BuildLeavesTheCallersBytes)
{
    FamilyGuard guard;
    // With the flag at 0 the eight-step intensity scale applies, so the sample's index 3 is packed
    // as code 4 below. With the flag at 1 the same index would give code 1.
    FamilyFlag10 = 0;
    CurrentImage.Functions[7] = SampleFunction();
    std::array<uint8_t, 63> msg;
    // The filler shows which bytes the builder leaves alone. Those are left to the caller, so a
    // buffer that is not set up beforehand would send whatever it held.
    msg.fill(0xAA);
    BuildFunctionCommand(7, MCMD_START, msg.data());
    EXPECT_EQ(msg[0], 0xAA);
    EXPECT_EQ(msg[1], 0xBB);
    EXPECT_EQ(msg[2], 0x02);
    EXPECT_EQ(msg[3], 0x37);
    EXPECT_EQ(msg[4], 0x01);
    // Bytes 5 and 6 hold the function number, low byte first, as Queued() reads it. The builder
    // takes the number only to find the record and does not write it, so whoever queues the
    // message must fill it in.
    EXPECT_EQ(msg[5], 0xAA);
    EXPECT_EQ(msg[6], 0xAA);
    EXPECT_EQ(msg[19], 0xAA);  // the packed record's reserved byte
    // The packed record starts at byte 7 and is 52 bytes long, so it ends at byte 58 and these
    // four bytes lie behind it.
    for (size_t i = 59; i < 63; ++i) EXPECT_EQ(msg[i], 0xAA) << i;

    std::array<uint8_t, 52> packed;
    // Uses the same filler as msg because packing skips the reserved byte. With another filler the
    // memcmp would differ at that one position.
    packed.fill(0xAA);
    PackFunctionRecord(CurrentImage.Functions[7], packed.data());
    EXPECT_EQ(0, std::memcmp(msg.data() + 7, packed.data(), 52));
    EXPECT_EQ(msg[MCMD_OFS_MODE], 2);
    EXPECT_EQ(msg[MCMD_OFS_FLAGS], 0x21);
    EXPECT_EQ(msg[MCMD_OFS_INTENSITY], 4);

    // The record is copied when the message is built.
    CurrentImage.Functions[7].Mode = 5;
    EXPECT_EQ(msg[MCMD_OFS_MODE], 2);
    // A function that is not in use is packed like one that is.
    CurrentImage.Functions[7].Used = 0;
    std::array<uint8_t, 63> unused;
    unused.fill(0xAA);
    BuildFunctionCommand(7, MCMD_START, unused.data());
    EXPECT_EQ(unused[MCMD_OFS_MODE], 5);
    // The image is global and FamilyGuard does not restore it, so the slot is emptied here for
    // later tests.
    CurrentImage.Functions[7] = FunctionRecord{};
}

TEST(FunctionCommand, SubCommandAndSystemCodes)
{
    // The sub-command goes out as byte 4 of the message, so these numbers are part of the wire
    // format. Renumbering a constant would change what the device is told to do without any
    // compile error.
    EXPECT_EQ(MCMD_START, 1);
    EXPECT_EQ(MCMD_TEACH, 2);
    EXPECT_EQ(MCMD_STEP_POS, 3);
    EXPECT_EQ(MCMD_STEP_NEG, 4);
    EXPECT_EQ(MCMD_STEP_STOP, 5);
    EXPECT_EQ(MCMD_KO_RESET, 6);
    EXPECT_EQ(MCMD_STOP, 7);
    EXPECT_EQ(MCMD_SETUP_TEACH, 8);
    EXPECT_EQ(MCMD_SYSTEM, 9);
    EXPECT_EQ(SYSCMD_FACTORY_DEFAULTS, 1);
    EXPECT_EQ(SYSCMD_CLEAR_EEPROM, 2);
    EXPECT_EQ(SYSCMD_RESET, 3);
    // The system codes are not contiguous: 3 is followed by 10, so they cannot be treated as a
    // dense range.
    EXPECT_EQ(SYSCMD_CLEAR_NV_MEMORY, 10);
}

TEST(TransferRecords, TypedRoundTripUnderTheFamilyInForce)
{
    FamilyGuard guard;
    for (int small : {0, 1}) {
        FamilyFlag10 = small;
        FunctionRecord f = SampleFunction();
        // Each index exists on the scale under test: 2 becomes code 5 on the small one and 6
        // becomes code 7 on the other. Index 6 on the small scale would be packed as 0 and could
        // not come back.
        f.Intensity = small ? 2 : 6;
        uint8_t packed[52] = {};
        PackFunctionRecord(f, packed);
        EXPECT_EQ(packed[PFR_INTENSITY], small ? 5 : 7);
        FunctionRecord back;
        // Filling the target with a non-zero pattern exposes a field that unpacking forgets to
        // write, since the memcmp below covers the whole struct.
        std::memset(&back, 0x33, sizeof back);
        UnpackFunctionRecord(packed, &back);
        FunctionRecord expected = f;
        for (int32_t& l : expected.Links) l = 0;
        EXPECT_EQ(0, std::memcmp(&back, &expected, sizeof back)) << "small " << small;
    }
}

TEST(TransferRecords, HeaderParamsOnTheHeader)
{
    FamilyGuard guard;
    FamilyFlag10 = 0;
    ConfigHeader h{};
    h.DefaultIntensity = 3;
    h.ToleranceOffset = -100;
    // A negative value exercises the split form: -1 is 0xFFFFFFFF, so parameter 30 carries the low
    // byte 255 and parameter 31 the upper 24 bits 0xFFFFFF.
    h.RefAngle90 = -1;
    EXPECT_EQ(ComposeHeaderParam(19, h), 4);
    FamilyFlag10 = 1;
    EXPECT_EQ(ComposeHeaderParam(19, h), 1);
    // The offset travels as an unsigned 16-bit value: -100 + 65536 = 65436. Storing 65436 below
    // turns it into -100 again.
    EXPECT_EQ(ComposeHeaderParam(63, h), 65436);
    EXPECT_EQ(ComposeHeaderParam(30, h), 255);
    EXPECT_EQ(ComposeHeaderParam(31, h), 0xFFFFFF);
    ConfigHeader back{};
    // The two halves go to the same field: 0xFFFFFF shifted up by 8 gives 0xFFFFFF00, and with the
    // low byte 0xFF that is -1.
    StoreHeaderParam(30, 255, &back);
    StoreHeaderParam(31, 0xFFFFFF, &back);
    StoreHeaderParam(63, 65436, &back);
    // Code 5 belongs to the small scale still in force and gives index 2. On the eight-step scale
    // the same code would give index 4.
    StoreHeaderParam(19, 5, &back);
    EXPECT_EQ(back.RefAngle90, -1);
    EXPECT_EQ(back.ToleranceOffset, -100);
    EXPECT_EQ(back.DefaultIntensity, 2);
    // Version and Variant must stay 0, which shows that storing these parameters does not spill
    // into them.
    EXPECT_EQ(back.Version, 0u);
    EXPECT_EQ(back.Variant, 0);
}

namespace {

void MakeCluster(int base)
{
    // Bit 1 is set in all four values, while bits 2 and 3 count the position in the cluster from 0
    // to 3.
    const int32_t roles[4] = {0x02, 0x06, 0x0A, 0x0E};
    for (int k = 0; k < 4; ++k) {
        CurrentImage.Functions[base + k] = SampleFunction();
        CurrentImage.Functions[base + k].Flags = roles[k];
        // The angle identifies the function, for example 1100 for function 11. The tests need this
        // because settings dialog messages carry 0xFFFF instead of the number.
        CurrentImage.Functions[base + k].ObjectAngle = 100 * (base + k);
    }
}

struct Sent {
    uint8_t sub;
    uint16_t number;
    int32_t objectAngle;
    uint8_t flags;
};

// The queued messages in the order the main loop sends them (oldest first).
std::vector<Sent> Queued()
{
    std::vector<Sent> out;
    // The newest message sits in slot 0 and the oldest in slot Count - 1, hence the backward walk.
    // An empty queue starts at -1 and yields an empty vector.
    for (int i = MessageQueue.Count - 1; i >= 0; --i) {
        const DeviceMessage& m = MessageQueue.Slots[i];
        int32_t angle;
        // Copied bytewise because the angle starts at byte 27 of the message, which is not aligned
        // for an int32_t. The wire has the low byte first, so this reads correctly on a
        // little-endian host.
        std::memcpy(&angle, m.bytes + MCMD_OFS_OBJECT_ANGLE, 4);
        out.push_back({m[4], uint16_t(m[5] | (m[6] << 8)), angle, m[MCMD_OFS_FLAGS]});
    }
    return out;
}

}  // namespace

TEST(FunctionCommandQueue, ClusterRules)
{
    FamilyGuard guard;
    FamilyFlag10 = 0;
    // Start from an empty image, so the only functions in use are the clusters 0..3 and 8..11 and
    // the single function 20.
    CurrentImage = ConfigImage{};
    MakeCluster(0);
    MakeCluster(8);
    CurrentImage.Functions[20] = SampleFunction();
    MessageQueue = TMessageQueue{};
    MessageQueue.Count = 2;  // older commands are dropped

    // Manual mode, cluster 8..11: a middle member alone, the last member with R and L.
    EXPECT_EQ(QueueFunctionCommand(9, MCMD_START, FunctionCommandSender::ManualMode), 1);
    auto q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, 9);
    // The last member stands for the whole movement and goes first, followed by 9 and 10. Member 8
    // is not sent, and the return value is the number of messages queued.
    EXPECT_EQ(QueueFunctionCommand(11, MCMD_START, FunctionCommandSender::ManualMode), 3);
    q = Queued();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].number, 11);
    EXPECT_EQ(q[1].number, 9);
    EXPECT_EQ(q[2].number, 10);
    EXPECT_EQ(q[0].objectAngle, 1100);
    EXPECT_EQ(q[2].objectAngle, 1000);
    for (const Sent& s : q) EXPECT_EQ(s.flags & 0x10, 0);
    // Manual mode never marks the cluster at function 0.
    QueueFunctionCommand(0, MCMD_START, FunctionCommandSender::ManualMode);
    for (const Sent& s : Queued()) EXPECT_EQ(s.flags & 0x10, 0);

    // Settings dialog: 3, 1, 2 with 0xFFFF and bit 4; the next cluster without it.
    EXPECT_EQ(QueueFunctionCommand(3, MCMD_START, FunctionCommandSender::SettingsDialog), 3);
    q = Queued();
    ASSERT_EQ(q.size(), 3u);
    // All three numbers are 0xFFFF here, so the angles prove the order: 300, 100, 200 are
    // functions 3, 1, 2.
    EXPECT_EQ(q[0].objectAngle, 300);
    EXPECT_EQ(q[1].objectAngle, 100);
    EXPECT_EQ(q[2].objectAngle, 200);
    for (const Sent& s : q) {
        EXPECT_EQ(s.number, 0xFFFF);
        EXPECT_EQ(s.flags & 0x10, 0x10);
        EXPECT_EQ(s.sub, MCMD_START);
    }
    // Function 8 is the first member of its cluster, and the settings dialog expands it to three
    // messages as well. The sub-command is passed on to each of them.
    EXPECT_EQ(QueueFunctionCommand(8, MCMD_TEACH, FunctionCommandSender::SettingsDialog), 3);
    for (const Sent& s : Queued()) {
        EXPECT_EQ(s.flags & 0x10, 0);
        EXPECT_EQ(s.sub, MCMD_TEACH);
    }
    // A middle member is sent alone, and without bit 4 even though it belongs to the cluster at
    // function 0.
    EXPECT_EQ(QueueFunctionCommand(1, MCMD_START, FunctionCommandSender::SettingsDialog), 1);
    EXPECT_EQ(Queued()[0].flags & 0x10, 0);
    // A function outside any cluster.
    EXPECT_EQ(QueueFunctionCommand(20, MCMD_TEACH, FunctionCommandSender::ManualMode), 1);
    EXPECT_EQ(Queued()[0].number, 20);
    EXPECT_EQ(Queued()[0].sub, MCMD_TEACH);
    // Both globals outlive the test, so they are emptied for whatever runs next.
    MessageQueue = TMessageQueue{};
    CurrentImage = ConfigImage{};
}
