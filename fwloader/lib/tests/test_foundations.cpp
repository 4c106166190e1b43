// The timer, the base channel and the base callback.
#include <gtest/gtest.h>

#include "../testsupport/TestEnv.h"
#include "Comm.h"
#include "FwlCore.h"
#include "Fwldrdll.h"

namespace {

// Exercises the timer, the callback base class, the HEX file naming rule and the construction of
// the transfer object, all without a device. The timer tests put a hand-driven clock in place of
// the library's own and move it by changing a field, so no test waits for real time. The clock
// hook, the driver state and the time-outs are shared by the whole program, so a test that changes
// them affects those that run later.
class ManualClock {
public:
    ManualClock()
    {
        // The lambda holds this object's address, so the hook has to be cleared before the object
        // goes away.
        fwl::SetClock([this] { return now; });
    }
    ~ManualClock() { fwl::SetClock(nullptr); }
    uint64_t now = 0xFFFFFFFFull - 50;  // just before a 32-bit tick counter would wrap
};

TEST(Timer, ExpiresOncePastItsDeadlineAcrossThe32BitWrap)
{
    ManualClock clock;
    fwltest::RecordingConsole console;
    C_Timer t;
    t.Start(100);
    EXPECT_FALSE(t.Expired());
    // From 0xFFFFFFCD this gives 0x100000031, which a 32-bit counter would show as 0x31.
    clock.now += 100;
    EXPECT_FALSE(t.Expired());  // at the deadline: not yet
    clock.now += 1;
    EXPECT_TRUE(t.Expired());
}

TEST(Timer, WithoutTimeOutOnlyAKeyExpiresItAndTheKeyIsConsumed)
{
    ManualClock clock;
    fwltest::RecordingConsole console;
    C_Timer t;
    t.Start(0);
    clock.now += 1000000;
    EXPECT_FALSE(t.Expired());
    console.keys = {'x', 'y'};
    // Each call that reports expiry takes one key: two keys give two expiries, then the timer is
    // running again.
    EXPECT_TRUE(t.Expired());
    EXPECT_TRUE(t.Expired());
    EXPECT_FALSE(t.Expired());
    EXPECT_TRUE(console.keys.empty());
}

// The channel base's operations fail (see ChannelBase in the SDO client's tests); the download
// callback's base does nothing and leaves its arguments alone.
TEST(BaseClasses, DownloadCallbackDoesNothing)
{
    uint8_t byte = 1;
    C_VT_Xld x;
    unsigned short len = 9;
    int last = 3;
    EXPECT_EQ(x.CallBack(&byte, &len, &last, 0), 0);
    EXPECT_EQ(len, 9);
    EXPECT_EQ(last, 3);
}

TEST(BaseClasses, CopyTakesEveryMember)
{
    C_VT_Xld a;
    // Four different values, so that a member copied into the wrong place shows up too.
    a.applStartFlag = 1;
    a.reserved1 = 11;
    a.reserved2 = 22;
    a.errorCode = 33;
    C_VT_Xld b(a);
    EXPECT_EQ(b.applStartFlag, 1);
    EXPECT_EQ(b.reserved1, 11);
    EXPECT_EQ(b.reserved2, 22);
    EXPECT_EQ(b.errorCode, 33);
}

}  // namespace

#include "SndHexRun.h"

namespace {

TEST(FileNames, ExtensionIsAppendedOnlyWhenThereIsNone)
{
    struct Case {
        const char* name;
        const char* opened;
    } cases[] = {
        {"FW", "FW.HEX"},           {"FW.TXT", "FW.TXT"}, {"D.X/FW", "D.X/FW.HEX"},
        {"D.X\\FW", "D.X\\FW.HEX"}, {"FW.", "FW."},       {"/tmp/a.b/c", "/tmp/a.b/c.HEX"},
    };
    // A dot in a folder name does not count as an extension, but a trailing dot in the file name
    // does.
    for (const Case& tc : cases) {
        std::string out;
        ASSERT_TRUE(fwl::NameWithExtension(tc.name, ".HEX", &out)) << tc.name;
        EXPECT_EQ(out, tc.opened);
    }
    std::string out;
    EXPECT_FALSE(fwl::NameWithExtension(std::string(252, 'x').c_str(), ".HEX", &out));  // 256 with ".HEX"
    EXPECT_TRUE(fwl::NameWithExtension(std::string(251, 'x').c_str(), ".HEX", &out));
    EXPECT_FALSE(fwl::NameWithExtension(nullptr, ".HEX", &out));
}

TEST(SndHexConstruction, ClientOnlyForTheOpenDriverAndTimeOutReset)
{
    fwltest::RecordingConsole console;
    C_SndHex::DrvInitializedF = DRV_ETHERNET;
    // Any value other than 12000 will do: it proves that the constructor sets the time-out.
    fwl::TransferTimeout = 5;
    C_SndHex serial(PROT_V24, 0, 1);
    EXPECT_EQ(fwl::TransferTimeout, 12000u);
    EXPECT_EQ(fwl::SavedTransferTimeout, 12000u);
    EXPECT_EQ(serial.sdoClient, nullptr);
    EXPECT_EQ(serial.BinUpload(nullptr, nullptr, 1, "x", 0, 0, 0, 1, 0, 0, 0, 0, 1), static_cast<short>(0x8002));
    C_SndHex ethernet(PROT_ETHERNET, 1, 0);
    EXPECT_NE(ethernet.sdoClient, nullptr);
    EXPECT_EQ(fwl::TransferTimeout, 0u);
    C_SndHex copy(ethernet);
    EXPECT_EQ(copy.sdoClient, ethernet.sdoClient);  // copies share the client
    // Runs while the three objects still exist; their destructors follow with the driver state
    // already reset.
    C_SndHex::DrvInitializedF = DRV_NONE;
}

}  // namespace
