// Device identity, family and version checks, for each device profile.
#include <cstring>

#include "LinkFixture.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"

using qzsim::FaultKind;

namespace {

// What the identity sequence must leave in the link's globals for one simulated profile. The
// firmware, loader and logic versions are not listed here, as the test takes them from the profile
// itself.
struct ProfileCase {
    const char* profile;
    uint8_t typeByte;
    int flag10, flag30, flag40;
    uint8_t tps;
    const char* name;
    uint32_t article;
    uint16_t hwCode;
    const char* controlUnitId;
    int familyCode;
};

// The high nibble of the type byte decides the family: 0x11 sets flag 10 and gives code 1, 0x31
// flag 30 and code 2, 0x41 flag 40 and code 4, and 0x2x sets none and gives 0. The "old" row shows
// the texts and the hardware code that stand when the device does not supply them.
const ProfileCase kProfiles[] = {
    {"standard", 0x21, 0, 0, 0, 0, "QZ9-Station", 5300627, 0x0102, "1234567.089", 0},
    {"small", 0x11, 1, 0, 0, 0, "QZ9-Station", 5300627, 0x0102, "1234567.089", 1},
    {"noupload", 0x31, 0, 1, 0, 0, "QZ9-Station", 5300627, 0x0102, "1234567.089", 2},
    {"fewmodes", 0x41, 0, 0, 1, 0, "QZ9-Station", 5300627, 0x0102, "1234567.089", 4},
    {"profinet", 0x24, 0, 0, 0, 1, "QZ9-Station", 5300627, 0x0102, "1234567.089", 0},
    {"old", 0x21, 0, 0, 0, 0, "-----", 5300619, 0xFFFF, "-----", 0},
};

}  // namespace

class IdentityProfileTest : public LinkFixture, public ::testing::WithParamInterface<ProfileCase> {
protected:
    // StartDevice calls this during SetUp, so each parameter gets its own model before the link
    // opens.
    qzsim::DeviceProfile Profile() override { return qzsim::MakeProfile(GetParam().profile); }
};

TEST_P(IdentityProfileTest, IdentitySequenceFillsIdentityAndFamily)
{
    const ProfileCase& c = GetParam();
    FamilyFlag10 = 1;  // the start values
    ErrorInfo e{};
    ASSERT_EQ(ReadDeviceIdentity(&e), 1) << e.code;
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(DeviceIdentified, 1);
    EXPECT_EQ(DeviceTypeByte, c.typeByte);
    EXPECT_EQ(FamilyFlag10, c.flag10);
    EXPECT_EQ(FamilyFlag30, c.flag30);
    EXPECT_EQ(FamilyFlag40, c.flag40);
    EXPECT_EQ(TpsModulePresent, c.tps);
    EXPECT_EQ(DeviceName, c.name);
    EXPECT_EQ(DeviceArticleCode, c.article);
    EXPECT_EQ(DeviceHwCode, c.hwCode);
    EXPECT_EQ(ControlUnitIdNumbers[1], c.controlUnitId);
    // A fresh copy of the profile that the model was built from, to compare the decoded versions
    // with.
    const qzsim::DeviceProfile p = Profile();
    EXPECT_EQ(DeviceFirmwareVersion.major, p.firmware.major);
    EXPECT_EQ(DeviceFirmwareVersion.minor, p.firmware.minor);
    EXPECT_EQ(DeviceFirmwareVersion.patch, p.firmware.patch);
    EXPECT_EQ(DeviceFirmwareVersion.build, p.firmware.build);
    EXPECT_EQ(DeviceFirmwareVersion.year, p.firmware.year);
    EXPECT_EQ(DeviceLoaderVersion.major, p.loader.major);
    EXPECT_EQ(DeviceLoaderVersion.build, 0);
    EXPECT_EQ(DeviceHwRevision[0], p.logicMajor);
    EXPECT_EQ(DeviceHwRevision[1], p.logicMinorTenths);
    EXPECT_EQ(ResultToggleSupported, std::string(c.profile) == "old" ? 0 : 1);
    int code = -1;
    EXPECT_EQ(GetDeviceFamilyCode(&code), 1);
    EXPECT_EQ(code, c.familyCode);

    // The version check that the main loop runs when the device comes.
    bool tps = false;
    MainWindowHooks.SetTpsUpdateEnabled = [&](bool on) { tps = on; };
    ReadDeviceVersion(1);
    EXPECT_EQ(StatusRefreshRequest, 1);
    EXPECT_EQ(ExtraHeaderParamCount, 4);
    // A profile without a parameter version must end with the default version and count as older
    // than the program.
    if (p.paramVersion) {
        EXPECT_EQ(DeviceParamVersion, *p.paramVersion);
        EXPECT_EQ(tps, c.tps == 1);
    } else {
        EXPECT_EQ(DeviceParamVersion, DefaultParamVersion);
        EXPECT_EQ(VersionFlags & VF_DEVICE_OLDER, VF_DEVICE_OLDER);
    }
    EXPECT_EQ(VersionFlags & (VF_DEVICE_VALID | VF_COMPARED), VF_DEVICE_VALID | VF_COMPARED);
}

// The profile name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, IdentityProfileTest, ::testing::ValuesIn(kProfiles),
                         [](const auto& info) { return std::string(info.param.profile); });

class IdentityTest : public LinkFixture {
protected:
    // Counts the requests received with this command. A negative object counts them all; otherwise
    // the first payload byte must match, which is enough for the object numbers below 256 used
    // here.
    int Requests(uint8_t command, int object = -1)
    {
        int n = 0;
        for (const auto& m : model->Locked([](qzsim::DeviceModel& d) { return d.receivedMessages(); }))
            if (m.command() == command && (object < 0 || m.payload()[0] == object)) ++n;
        return n;
    }
};

TEST_F(IdentityTest, Block2RefusedEndsAtOnce)
{
    qzsim::Fault f = MakeFault(FaultKind::ErrorAnswer, 0x2A);
    f.objectId = 2;
    AddFault(f);
    ErrorInfo e{};
    EXPECT_EQ(ReadDeviceIdentity(&e), 0);
    EXPECT_EQ(DeviceIdentified, 0);
    // The refused block 2 is the only request: nothing else of the sequence is sent after it.
    EXPECT_EQ(model->Locked([](qzsim::DeviceModel& d) { return d.receivedMessages().size(); }), 1u);
}

TEST_F(IdentityTest, IdentificationNumbersRefusedWithSixBecomeDashesAndBlock5IsStillRead)
{
    // An earlier text, to show that the dashes replace it rather than fill an empty string.
    ControlUnitIdNumbers[0] = "old";
    qzsim::Fault f = MakeFault(FaultKind::ErrorAnswer, 0x23);
    f.objectId = 75;
    f.code = 6;
    AddFault(f);
    ErrorInfo e{};
    ASSERT_EQ(ReadDeviceIdentity(&e), 1);
    EXPECT_EQ(e.code, 0);
    // Only number 75 is refused, yet all four texts become dashes. The refusal is not passed on as
    // an error either: the read returns 1 with code 0.
    for (const auto* t :
         {&ControlUnitIdNumbers[0], &ControlUnitIdNumbers[1], &ScannerIdNumbers[0], &ScannerIdNumbers[1]})
        EXPECT_EQ(*t, "-----");
    EXPECT_EQ(Requests(0x2A, 5), 1);
}

// Who the device is counts as known only when the identity read at its online edge made out
// every part of the key (article, hardware code, the four identification numbers): a part that
// failed, or an identity that was not read at all (parameter version refused, the device gone or
// in its boot loader), leaves the device not known, whatever the texts still show from before.
TEST_F(IdentityTest, TheKeyIsKnownOnlyWhenEveryPartOfItWasRead)
{
    // One fault per case, and whether the key must still be known after it. The name and the boot
    // loader block are not parts of the key, so their refusal does not matter.
    struct Case {
        const char* name;
        FaultKind kind;
        uint8_t command;
        uint16_t object;
        bool known;
    } cases[] = {
        {"the firmware block refused", FaultKind::ErrorAnswer, 0x2A, 2, false},
        {"the hardware block refused", FaultKind::ErrorAnswer, 0x2A, 15, false},
        {"an identification number answered with another answer", FaultKind::Foreign, 0x23, 75, false},
        {"an identification number refused", FaultKind::ErrorAnswer, 0x23, 78, false},
        {"the parameter version refused", FaultKind::ErrorAnswer, 0x23, 66, false},
        {"the name refused", FaultKind::ErrorAnswer, 0x2A, 19, true},
        {"the boot loader block refused", FaultKind::ErrorAnswer, 0x2A, 5, true},
    };
    // A read without faults gives the key that the cases are compared with.
    ReadDeviceVersion(1);
    const std::string key = DeviceIdentityKey();
    ASSERT_FALSE(key.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzsim::Fault f = MakeFault(c.kind, c.command);
        f.objectId = c.object;
        AddFault(f);
        // The first read meets the fault, the second does not and must bring the full key back.
        // This relies on a fault serving a single request, and it also shows that one failed read
        // leaves nothing behind that blocks the next.
        ReadDeviceVersion(1);
        EXPECT_EQ(DeviceIdentityKey(), c.known ? key : std::string());
        ReadDeviceVersion(1);
        EXPECT_EQ(DeviceIdentityKey(), key);
        ReadDeviceVersion(0);  // the device gone
        EXPECT_EQ(DeviceIdentityKey(), std::string());
    }
}

TEST_F(IdentityTest, ATimeOutAmongTheNumbersKeepsTheEarlierTexts)
{
    // Texts that no device sends, so it is visible whether the read touched them.
    ScannerIdNumbers[0] = "earlier-0";
    ScannerIdNumbers[1] = "earlier-1";
    qzsim::Fault f = MakeFault(FaultKind::NoAnswer, 0x23);
    f.objectId = 77;
    AddFault(f);
    // Only the missing answer lets time pass.
    SetTickSource([&] {
        // The clock moves by 1000 per look while the last request received is the one for object
        // 77, and by 0 otherwise. The other transactions therefore cannot time out, however slowly
        // the test runs.
        return now.fetch_add(model->Locked([](qzsim::DeviceModel& d) {
            return !d.receivedMessages().empty() && d.receivedMessages().back().payload()[0] == 77 ? 1000u : 0u;
        }));
    });
    ErrorInfo e{};
    ASSERT_EQ(ReadDeviceIdentity(&e), 1);
    EXPECT_EQ(ControlUnitIdNumbers[0], "5300619");
    EXPECT_EQ(ControlUnitIdNumbers[1], "1234567.089");
    // The time-out at 77 ends the reading of the numbers: the two control unit texts read before
    // it are new, both scanner texts stay. Block 5 is still requested and the sequence still
    // succeeds.
    EXPECT_EQ(ScannerIdNumbers[0], "earlier-0");
    EXPECT_EQ(ScannerIdNumbers[1], "earlier-1");
    EXPECT_EQ(Requests(0x2A, 5), 1);
}

TEST_F(IdentityTest, UnreadableFamilySkipsBlock30AndKeepsTheFlags)
{
    // Both flags are set opposite to what the fallback type would give, so that any change to them
    // shows.
    FamilyFlag10 = 0;
    FamilyFlag40 = 1;
    qzsim::Fault f = MakeFault(FaultKind::ErrorAnswer, 0x23);
    f.objectId = 28;
    AddFault(f);
    ErrorInfo e{};
    ASSERT_EQ(ReadDeviceIdentity(&e), 1);
    // The type byte falls back to 16, that is 0x10. Its high nibble would set FamilyFlag10, but
    // the flag stays 0: the fallback is not run through the family decision.
    EXPECT_EQ(DeviceTypeByte, 16);
    EXPECT_EQ(TpsModulePresent, 0);
    EXPECT_EQ(FamilyFlag10, 0);
    EXPECT_EQ(FamilyFlag40, 1);
    EXPECT_EQ(Requests(0x2A, 30), 0);
}

TEST_F(IdentityTest, FamilyFlagsFollowTheHighNibble)
{
    struct Case {
        int32_t type;
        int f10, f30, f40, code;
    };
    FamilyFlag40 = 1;  // left by a family 0x40 device
    // The order matters, as the flags carry over from case to case. Type 0x12 sets flag 10 but
    // leaves flag 40 at 1, and 0x31 then clears it. Type 0x53 sets no flag and still gives code 1,
    // while 0x21, also without flags, gives 0, so the flags alone do not determine the code.
    const Case cases[] = {
        {0x12, 1, 0, 1, 1}, {0x31, 0, 1, 0, 2}, {0x41, 0, 0, 1, 4}, {0x53, 0, 0, 0, 1}, {0x21, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        model->Locked([&](qzsim::DeviceModel& d) { return d.parameters()[28] = c.type; });
        ErrorInfo e{};
        EXPECT_EQ(ReadDeviceFamily(&e), c.type);
        EXPECT_EQ(FamilyFlag10, c.f10) << c.type;
        EXPECT_EQ(FamilyFlag30, c.f30) << c.type;
        EXPECT_EQ(FamilyFlag40, c.f40) << c.type;
        int code = -1;
        EXPECT_EQ(GetDeviceFamilyCode(&code), 1);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(IdentityTest, ArticleCodeNeedsAPayloadOf18AndTheModuleNeedsFieldbusKind4)
{
    // Block 2 with payload length 18: the article code is taken (its last byte lies behind the
    // payload and reads 0 from the cleared answer buffer).
    model->Locked([](qzsim::DeviceModel& d) {
        auto& b2 = d.infoBlocks()[2];
        // 17 bytes of block data and the echoed block number make the payload of 18. Bytes 14 to
        // 16 hold the article code with its low byte first: 56 34 12 and a 0 behind them give
        // 0x123456.
        b2.resize(17);
        b2[14] = 0x56;
        b2[15] = 0x34;
        b2[16] = 0x12;
        std::vector<uint8_t> module(50, 0x77);
        d.infoBlocks()[30] = module;  // a module answer from a device without PROFINET kind
        return 0;
    });
    ErrorInfo e{};
    ASSERT_EQ(ReadDeviceIdentity(&e), 1);
    EXPECT_EQ(DeviceArticleCode, 0x123456u);
    // The module's 50 bytes are copied although the device is no PROFINET one; only
    // TpsModulePresent depends on the kind.
    EXPECT_EQ(TpsModuleInfo[0], 0x77);
    EXPECT_EQ(TpsModuleInfo[49], 0x77);
    EXPECT_EQ(TpsModulePresent, 0);

    // One byte less makes the payload 17, and the default article code replaces the one read
    // before.
    model->Locked([](qzsim::DeviceModel& d) { return d.infoBlocks()[2].resize(16), 0; });
    ASSERT_EQ(ReadDeviceIdentity(&e), 1);
    EXPECT_EQ(DeviceArticleCode, kDefaultArticleCode);
}

TEST_F(IdentityTest, DeviceTextsAreReadUpToTheirFieldAndTerminated)
{
    // A name of 16 non-zero bytes with more text behind it in the answer.
    model->Locked([](qzsim::DeviceModel& d) {
        // 40 equal bytes without a terminating 0: the name must stop at the end of its 16-byte
        // field and not run on into the text behind it.
        std::vector<uint8_t> b19(40, 'N');
        return d.infoBlocks()[19] = b19, 0;
    });
    ErrorInfo e{};
    ASSERT_EQ(ReadDeviceIdentity(&e), 1);
    EXPECT_EQ(DeviceName, std::string(16, 'N'));
}

TEST_F(IdentityTest, ParameterVersionAdjustmentsAndTheTpsMenuItem)
{
    // This version is not taken over as read: the link keeps it raised by 2, from 0x32333429 to
    // 0x3233342B.
    model->Locked([](qzsim::DeviceModel& d) { return d.parameters()[66] = int32_t(0x32333429); });
    int calls = 0;
    MainWindowHooks.SetTpsUpdateEnabled = [&](bool) { ++calls; };
    ReadDeviceVersion(1);
    EXPECT_EQ(DeviceParamVersion, 0x3233342Bu);
    EXPECT_EQ(calls, 1);

    // Parameter 66 refused: the default, no identification here, menu item untouched.
    model->Locked([](qzsim::DeviceModel& d) { return d.parameters().erase(66); });
    // The log is cleared so that the count of information block requests below covers the next
    // read alone.
    model->Locked([](qzsim::DeviceModel& d) {
        d.receivedMessages().clear();
        return 0;
    });
    DeviceIdentified = 0;
    ReadDeviceVersion(1);
    EXPECT_EQ(DeviceParamVersion, DefaultParamVersion);
    EXPECT_EQ(calls, 1);
    // No information block is requested once the parameter version has been refused.
    EXPECT_EQ(Requests(0x2A), 0);
    EXPECT_TRUE(VersionFlags & VF_DEVICE_OLDER);

    // Offline, or in the boot loader: only the device side's validity goes.
    VersionFlags = 0x3F;
    StatusRefreshRequest = 0;
    ReadDeviceVersion(0);
    // Of the six bits set before, only 0x20 goes; what is known about the file side and the
    // comparisons stays.
    EXPECT_EQ(VersionFlags, 0x1F);
    EXPECT_EQ(StatusRefreshRequest, 1);
    EXPECT_EQ(CompatibilityTextNumber(1), 58);
    VersionFlags = 0x3F;
    // With the boot state set, a device that is present is treated like one that is gone.
    MainFlags.BootState = 1;
    ReadDeviceVersion(1);
    EXPECT_EQ(VersionFlags, 0x1F);
}

TEST(VersionCheck, CompatibilityByParameterVersionAndFirmware)
{
    // This test has no fixture and no device. It sets the globals itself, and so resets them
    // before and after, to keep them from reaching other tests.
    ResetLinkState();
    struct Case {
        const char* name;
        uint32_t version;
        int identified;
        uint8_t minor, patch;
        int flagsBefore;
        int flagsAfter;
        int deviceText, pcText;
    };
    // Each flagsBefore holds a bit that must be gone afterwards, so stale results are tested too.
    // In the first row 0x01 goes, and firmware 1.14.19 sets 0x04 beside the 0x30 that every row
    // ends with. In the second row 1.14.20 is new enough, and 0x04 goes. When the device is not
    // identified, its firmware is not judged: the third row has 1.14.19 as well and ends without
    // 0x04.
    const Case cases[] = {
        {"equal, firmware 1.14.19", 0x32333443, 1, 14, 19, 0x01, 0x34, 16, 19},
        {"equal, firmware 1.14.20", 0x32333443, 1, 14, 20, 0x05, 0x31, 15, 20},
        {"equal, not identified", 0x32333443, 0, 14, 19, 0x04, 0x30, 15, 19},
        {"device newer (byte 3)", 0x33333443, 1, 15, 0, 0x04, 0x31, 15, 20},
        {"device older", DefaultParamVersion, 1, 15, 0, 0x09, 0x3C, 17, 19},
    };
    for (const Case& c : cases) {
        VersionFlags = c.flagsBefore;
        DeviceIdentified = c.identified;
        DeviceFirmwareVersion = {};
        DeviceFirmwareVersion.major = 1;
        DeviceFirmwareVersion.minor = c.minor;
        DeviceFirmwareVersion.patch = c.patch;
        CheckVersionCompatibility(c.version, 1);
        EXPECT_EQ(VersionFlags, c.flagsAfter) << c.name;
        EXPECT_EQ(CompatibilityTextNumber(1), c.deviceText) << c.name;
        EXPECT_EQ(CompatibilityTextNumber(0), c.pcText) << c.name;
    }
    // File side: only the low 16 bits of the program's version count; nothing is cleared.
    const std::pair<uint32_t, int> files[] = {{0x3444, 0x11}, {0x3443, 0x10}, {0x3343, 0x10}};
    for (auto [word, flags] : files) {
        VersionFlags = 0;
        CheckVersionCompatibility(word, 0);
        EXPECT_EQ(VersionFlags, flags) << std::hex << word;
    }
    VersionFlags = 0;
    // With no flag set, the program's side has a text of its own, 59, as the device's side has 58
    // when it is not valid.
    EXPECT_EQ(CompatibilityTextNumber(0), 59);
    VersionFlags = 0x13;
    EXPECT_EQ(CompatibilityTextNumber(0), 21);
    ResetLinkState();
}

TEST(VersionCheck, FirmwareThresholds)
{
    ResetLinkState();
    auto set = [](uint8_t a, uint8_t b, uint8_t c, uint16_t build) {
        DeviceFirmwareVersion = {};
        DeviceFirmwareVersion.major = a;
        DeviceFirmwareVersion.minor = b;
        DeviceFirmwareVersion.patch = c;
        DeviceFirmwareVersion.build = build;
    };
    set(1, 15, 0, 0);
    // Version 1.15.0 would pass, but without identification the answer is 0 whatever the version
    // record holds.
    EXPECT_EQ(DeviceVersionAtLeast(1, 14, 20), 0) << "not identified";
    DeviceIdentified = 1;
    // The first part that differs decides: 0.99.99 is below 1.14.20 despite its larger minor and
    // patch, and 2.0.0 is above it despite its zeros.
    const std::tuple<uint8_t, uint8_t, uint8_t, int> atLeast[] = {
        {1, 15, 0, 1}, {1, 14, 20, 1}, {1, 14, 19, 0}, {0, 99, 99, 0}, {2, 0, 0, 1}};
    for (auto [a, b, c, want] : atLeast) {
        set(a, b, c, 0);
        EXPECT_EQ(DeviceVersionAtLeast(1, 14, 20), want) << int(a) << "." << int(b) << "." << int(c);
    }
    set(1, 17, 6, 99);
    // The build counts only when the first three parts are equal: 1.17.6 needs build 100, while
    // 1.17.7 passes with build 0.
    EXPECT_EQ(DeviceVersionAtLeast4(1, 17, 6, 100), 0);
    set(1, 17, 6, 100);
    EXPECT_EQ(DeviceVersionAtLeast4(1, 17, 6, 100), 1);
    set(1, 17, 7, 0);
    EXPECT_EQ(DeviceVersionAtLeast4(1, 17, 6, 100), 1);
    // Only the sign of the result is fixed, not its size. Here the minor version decides before
    // the patch, so 1.1.9 comes before 1.2.0.
    EXPECT_LT(CompareVersion3(1, 1, 9, 1, 2, 0), 0);
    EXPECT_EQ(CompareVersion3(1, 2, 0, 1, 2, 0), 0);
    EXPECT_GT(CompareVersion3(2, 0, 0, 1, 9, 9), 0);
    ResetLinkState();
}

TEST(FormatVersionText, PatchDecidesTheForm)
{
    DeviceVersionRecord r;
    r.major = 1;
    r.minor = 15;
    // A patch of 0 leaves out both the patch and the build, so the 7 set below does not appear in
    // the first text. With patch 13 both are shown, the build with three digits as 007.
    r.patch = 0;
    r.build = 7;
    r.day = 13;
    r.month = 5;
    r.year = 2012;
    EXPECT_EQ(FormatVersion(r), u"V01.15 13.05.2012");
    r.patch = 13;
    EXPECT_EQ(FormatVersion(r), u"V01.15.13.007 13.05.2012");
}
