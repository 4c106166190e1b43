// The device with application and boot loader: where it starts, what it reports after a
// restart, and that our loader scripts fit its memory map.
#include "DevsimBootLoader.h"
#include "FirmwareDevice.h"
#include "MemoryMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace qzsim;
namespace fw = qzsim::fwmap;

std::vector<uint8_t> Block(DeviceModel& m, uint8_t block)
{
    return m.Locked([&](DeviceModel& dm) { return dm.infoBlocks()[block]; });
}

TEST(FirmwareDevice, StartsWhereItsFlashSays)
{
    struct Case {
        bool firmware;
        bool bootMode;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        DeviceModel model(MakeProfile("demo"));
        FirmwareDeviceOptions o;
        o.firmware = c.firmware;
        auto device = FirmwareDevice::Install(model, o);
        EXPECT_EQ(model.Locked([](DeviceModel& m) { return m.bootLoaderMode(); }), c.bootMode);
        EXPECT_EQ(device->FirmwareValid(), c.firmware);
    }
}

TEST(FirmwareDevice, FlashHoldsTheBootLoaderAndTheFlashConfiguration)
{
    DeviceModel model(MakeProfile("demo"));
    FirmwareDeviceOptions o;
    o.serial = 0x01020304;
    auto device = FirmwareDevice::Install(model, o);
    auto& flash = device->bootLoader().flash;
    EXPECT_EQ(flash.Read(fw::kBootVersionText, 7), (std::vector<uint8_t>{'1', '.', '0', '5', '.', '0', '0'}));
    for (uint32_t at : {fw::kFlashConfigValue1, fw::kFlashConfigValue2})
        EXPECT_EQ(flash.Read(fw::kFlashConfig + at, 4), (std::vector<uint8_t>{4, 3, 2, 1})) << at;
}

TEST(FirmwareDevice, RestartReportsWhatFlashNowHolds)
{
    DeviceModel model(MakeProfile("demo"));
    auto device = FirmwareDevice::Install(model);
    // A newer firmware and boot loader written into flash, as the boot loader would.
    fw::Version v118{1, 18, 0, 0, 20, 6, 2022};
    const auto record = fw::MakeFirmwareRecord(v118, 5300700);
    const auto boot = fw::MakeBootImage({1, 6, 0});
    model.Locked([&](DeviceModel& m) {
        device->bootLoader().flash.Write(fw::kFirmwareRecord, record.data(), record.size());
        device->bootLoader().flash.Write(fw::kBootRegion, boot.data(), boot.size());
        const LinkAction a = device->Restart(m);
        EXPECT_TRUE(a.unplug);
        EXPECT_GT(a.replugAfter.count(), 0);
        return 0;
    });
    const auto b2 = Block(model, 2);
    ASSERT_GE(b2.size(), 18u);
    EXPECT_EQ(b2[0], 1);
    EXPECT_EQ(b2[1], 18);
    EXPECT_EQ(b2[14] | b2[15] << 8 | b2[16] << 16 | b2[17] << 24, 5300700);
    const auto b5 = Block(model, 5);
    EXPECT_EQ(b5[1], 6);

    // Without a valid record the restart ends in the boot loader.
    model.Locked([&](DeviceModel& m) {
        std::vector<uint8_t> broken = record;
        broken[20] ^= 1;
        device->bootLoader().flash.Write(fw::kFirmwareRecord, broken.data(), broken.size());
        device->Restart(m);
        EXPECT_TRUE(m.bootLoaderMode());
        return 0;
    });
}

// One output report of the program: length byte, then the message with its sequence number.
std::vector<uint8_t> ProgramMessage(uint8_t sequence, uint8_t command, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> r(64, 0);
    r[0] = 63;
    r[1] = sequence;
    r[2] = 0xBB;
    r[3] = command;
    r[4] = uint8_t(payload.size());
    std::copy(payload.begin(), payload.end(), r.begin() + 5);
    return r;
}

// A device that runs only its boot loader answers every status request of the program with an
// empty record, whatever the sequence number in front of it, and takes no other command of the
// application; inside an object transfer the same bytes are the transfer's data.
TEST(FirmwareDevice, BootLoaderAnswersStatusRequestsWithAnEmptyRecord)
{
    for (const bool firmwareDevice : {true, false}) {
        SCOPED_TRACE(firmwareDevice ? "device without firmware" : "boot loader alone");
        DeviceModel model(MakeProfile("demo"));
        std::shared_ptr<FirmwareDevice> device;
        if (firmwareDevice) {
            FirmwareDeviceOptions o;
            o.firmware = false;
            device = FirmwareDevice::Install(model, o);
        } else {
            InstallBootLoader(model, std::make_shared<BootLoaderServer>());
        }
        auto send = [&](const std::vector<uint8_t>& report) {
            return model.HandleReport(report.data(), report.size(), nullptr);
        };
        for (int sequence = 0; sequence < 256; ++sequence) {
            const auto out = send(ProgramMessage(uint8_t(sequence), 0x21, {}));
            ASSERT_EQ(out.size(), 1u) << sequence;
            const auto& a = out[0].report;
            ASSERT_GE(a.size(), 5u);
            EXPECT_EQ(a[0], 4) << sequence;  // start mark, command, length: no record
            EXPECT_EQ(a[2], 0xBB) << sequence;
            EXPECT_EQ(a[3], 0x21) << sequence;
            EXPECT_EQ(a[4], 0) << sequence;
            // A parameter read is the application's: no answer.
            EXPECT_TRUE(send(ProgramMessage(uint8_t(sequence), 0x23, {66, 0})).empty()) << sequence;
        }
        // A segmented download of 0x30F1 is open: a segment that looks like a status request
        // is answered as a segment.
        const std::vector<uint8_t> initiate = {8, 0x21, 0xF1, 0x30, 0x00, 0x10, 0, 0, 0};
        auto out = send(initiate);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].report[1], 0x60);
        out = send(ProgramMessage(0x00, 0x21, {}));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].report[1], 0x20);  // download segment response, toggle 0
    }
}

// The first answer of the device's boot loader to a frame, as its first byte and its abort code.
std::pair<int, uint32_t> Answer(BootLoaderServer& s, std::vector<uint8_t> frame)
{
    const auto out = s.OnFrame(frame.data(), frame.size());
    if (out.empty() || out[0].size() < 8) return {-1, 0};
    const auto& a = out[0];
    return {a[0], uint32_t(a[4]) | uint32_t(a[5]) << 8 | uint32_t(a[6]) << 16 | uint32_t(a[7]) << 24};
}

// A flash download erases the sectors it names (64 KiB each, whatever flash type it names) before
// it writes, and data beyond the device's flash (1 MiB) is refused with "beyond the memory".
TEST(FirmwareDevice, FlashDownloadErasesItsSectorsAndStaysInsideTheFlash)
{
    DeviceModel model(MakeProfile("demo"));
    FirmwareDeviceOptions o;
    o.firmware = false;
    auto device = FirmwareDevice::Install(model, o);
    BootLoaderServer& s = device->bootLoader();
    // The flash configuration download: type 1, sectors 8 to 11.
    EXPECT_EQ(Answer(s, {0x23, 0xF4, 0x30, 0, 0x40, 0x01, 8, 11}).first, 0x60);
    EXPECT_EQ(s.flash.Read(fw::kFlashConfig, fw::kFlashConfigSize), std::vector<uint8_t>(fw::kFlashConfigSize, 0xFF));
    EXPECT_NE(s.flash.At(fw::kBootRegion), 0xFF);  // sector 0 stays
    struct Case {
        uint16_t segment;
        int first;
        uint32_t code;
    } cases[] = {{0x8000, 0x20, 0}, {0xFFFF, 0x80, 0x0800000Du}};  // 8000:0008 is in it, FFFF:0008 crosses its end
    for (const auto& c : cases) {
        Answer(s, {0x23, 0xF4, 0x30, 0, 0x40, 0x01, 3, 2});
        Answer(s, {0x23, 0xF5, 0x30, 0, 16, 0, 0, 0});
        Answer(s, {0x23, 0xF6, 0x30, 0, 0x08, 0, uint8_t(c.segment), uint8_t(c.segment >> 8)});
        ASSERT_EQ(Answer(s, {0x20, 0xF7, 0x30, 0, 0, 0, 0, 0}).first, 0x60);
        std::vector<uint8_t> segment(17, 0x5A);
        segment[0] = 0x01;
        const auto a = Answer(s, segment);
        EXPECT_EQ(a.first, c.first) << c.segment;
        if (c.first == 0x80) {
            EXPECT_EQ(a.second, c.code);
        }
    }
}

TEST(MemoryMap, RecordsRoundTripAndRejectDamage)
{
    fw::Version v{1, 17, 6, 123, 9, 11, 2021}, r;
    uint32_t article = 0;
    auto rec = fw::MakeFirmwareRecord(v, 5300619);
    ASSERT_TRUE(fw::ReadFirmwareRecord(rec.data(), rec.size(), &r, &article));
    EXPECT_EQ(r.build, 123);
    EXPECT_EQ(article, 5300619u);
    rec[9] = 18;
    EXPECT_FALSE(fw::ReadFirmwareRecord(rec.data(), rec.size(), &r, &article));

    auto boot = fw::MakeBootImage({1, 6, 0});
    ASSERT_TRUE(fw::ReadBootImage(boot.data(), boot.size(), &r));
    EXPECT_EQ(r.minor, 6);
    boot[100] ^= 0x40;
    EXPECT_FALSE(fw::ReadBootImage(boot.data(), boot.size(), &r));

    auto logic = fw::MakeLogicData(0x24, 1, 6, 300);
    uint8_t type = 0, major = 0, minor = 0;
    ASSERT_TRUE(fw::ReadLogicData(logic.data(), logic.size(), &type, &major, &minor, nullptr));
    EXPECT_EQ(type, 0x24);
    EXPECT_EQ(minor, 6);
    logic[299] ^= 1;
    EXPECT_FALSE(fw::ReadLogicData(logic.data(), logic.size(), &type, &major, &minor, nullptr));

    const std::string text(fw::kTestImageText);
    auto good = fw::MakeBootImage({1, 5, 0});
    EXPECT_NE(std::string(good.begin(), good.end()).find(text), std::string::npos);
}

// Our loader scripts against the memory map: every switch a run needs is in its script, and
// every address, sector and count is the map's.
std::map<char, std::string> Switches(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::map<char, std::string> s;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2 || line[0] == ';' || line[1] != ':') continue;
        EXPECT_LT(line.size(), 99u) << path;
        EXPECT_FALSE(s.count(line[0])) << path << ": " << line;
        s[line[0]] = line.substr(2);
    }
    return s;
}

uint32_t Linear(const std::string& l)
{
    return uint32_t(std::stoul(l.substr(0, 4), nullptr, 16)) * 16 + uint32_t(std::stoul(l.substr(5, 4), nullptr, 16));
}

TEST(LoaderScripts, FitTheMemoryMap)
{
    const char* root = std::getenv("QZ_SOURCE_DIR");
    ASSERT_TRUE(root);
    const std::string dir = std::string(root) + "/qz_config/update/program/";
    struct Case {
        std::string script;
        std::string function;
        bool flash;  // S:, T:, sectors (from the script or the command line)
        bool stays;  // V:1 in the script
    } cases[] = {
        {"QZ9_FirmLoad/rd_bin.DAT", "7", false, true},     {"QZ9_FirmLoad/dl_hexr.DAT", "3", false, true},
        {"QZ9_FirmLoad/dl_bmr.DAT", "6", false, true},     {"QZ9_FSW/dl_hex.DAT", "1", true, false},
        {"QZ9_Logic/dl_bmr.DAT", "6", false, true},        {"QZ9_Logic/dl_hexr.DAT", "3", false, true},
        {"QZ9_Clones/FlashConfig.DAT", "7", false, false}, {"QZ9_Clones/dl_config.DAT", "4", true, false},
    };
    for (const auto& c : cases) {
        auto s = Switches(dir + c.script);
        EXPECT_EQ(s['Z'], c.function) << c.script;
        // One pattern for both product strings ("!" stands for a blank).
        EXPECT_EQ(s['O'], "QZ[!,-]Talvo!9") << c.script;
        if (c.flash) {
            EXPECT_EQ(s['S'], "0000") << c.script;
            EXPECT_EQ(s['T'], "1") << c.script;  // 64 KiB sectors
        }
        if (c.script != "QZ9_Clones/dl_config.DAT") {
            EXPECT_EQ(s['V'], c.stays ? "1" : "0") << c.script;
        }
    }
    auto rd = Switches(dir + "QZ9_FirmLoad/rd_bin.DAT");
    EXPECT_EQ(Linear(rd['L']), fw::kBootVersionText);
    EXPECT_EQ(std::stoul(rd['W'], nullptr, 16), 7u);
    EXPECT_EQ(Linear(Switches(dir + "QZ9_FirmLoad/dl_bmr.DAT")['L']), fw::kBootImageStaging);
    auto hex = Switches(dir + "QZ9_FSW/dl_hex.DAT");
    EXPECT_EQ(std::stoul(hex['A']), fw::kFirmwareFirstSector);
    EXPECT_EQ(std::stoul(hex['E']), fw::kFirmwareLastSector);
    EXPECT_EQ(fw::kFirmwareRecord, fw::kFirmwareFirstSector * fw::kSectorSize);
    auto fc = Switches(dir + "QZ9_Clones/FlashConfig.DAT");
    EXPECT_EQ(Linear(fc['L']), fw::kFlashConfig);
    EXPECT_EQ(std::stoul(fc['W'], nullptr, 16), fw::kFlashConfigSize);
    // What the program passes on the command line: L:1000:5000 with F:40 for the logic,
    // A:8 E:11 L:8000:0000 for the flash configuration download.
    EXPECT_EQ((uint32_t(0x40) << 20) + Linear("1000:5000"), fw::kLogicStaging);
    EXPECT_EQ(Linear("8000:0000"), fw::kFlashConfig);
    EXPECT_EQ(8 * fw::kSectorSize, fw::kFlashConfig);
    EXPECT_LE(fw::kFlashConfig + fw::kFlashConfigSize, 12 * fw::kSectorSize);
}

}  // namespace
