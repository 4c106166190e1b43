// qz_testimages: writes the loader hooks of the program folder and the test images of the demo
// folder, all following the simulated device's memory map (MemoryMap.h). The images are test
// images, not firmware: they say so in their bytes and serve only the simulator.
//
//   qz_testimages --program DIR   IntHook, JmpHook, PrgFld (QZ9_FirmLoad) and ispProg (QZ9_Logic)
//   qz_testimages --demo DIR      boot loader images, firmware HEX files, a logic container and a
//                                 PROFINET image in the folders below DIR
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MemoryMap.h"

namespace fs = std::filesystem;
using namespace qzsim::fwmap;

namespace {

bool Write(const fs::path& path, const void* data, size_t size)
{
    fs::create_directories(path.parent_path());
    // Written beside the target and renamed over it, so that a build never leaves half a file.
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), std::streamsize(size));
        if (!out) {
            std::fprintf(stderr, "qz_testimages: cannot write %s\n", temp.c_str());
            return false;
        }
    }
    fs::rename(temp, path);
    return true;
}
bool Write(const fs::path& path, const std::string& text) { return Write(path, text.data(), text.size()); }
bool Write(const fs::path& path, const std::vector<uint8_t>& d) { return Write(path, d.data(), d.size()); }

bool Program(const fs::path& dir)
{
    return Write(dir / "QZ9_FirmLoad/IntHook.HEX", MakeHook(kIntHookMark, kIntHookText)) &&
           Write(dir / "QZ9_FirmLoad/JmpHook.HEX", MakeHook(kJmpHookMark, kJmpHookText)) &&
           Write(dir / "QZ9_FirmLoad/PrgFld.HEX", MakeHook(kPrgFldMark, kPrgFldText)) &&
           Write(dir / "QZ9_Logic/ispProg.HEX", MakeHook(kIspProgMark, kIspProgText));
}

// A firmware HEX file: the identity record at the start of the application region, followed
// by a few KiB of the application's stand-in.
std::string FirmwareHex(const Version& v)
{
    std::vector<uint8_t> d = MakeFirmwareRecord(v, 5300619);
    for (size_t i = 0; i < 4096; ++i) d.push_back(uint8_t(i * 17 + v.minor));
    const size_t text = kFirmwareRecordSize + 64;
    std::memcpy(d.data() + text, kTestImageText.data(), kTestImageText.size());
    return MakeIntelHex(kFirmwareRecord, d);
}

// A container of seven sections, one per device type in the reader's order, each logic 1.6
// (section minor 60); the last header's two unread bytes balance the byte sum to 0.
std::vector<uint8_t> LogicContainer()
{
    static constexpr uint8_t types[] = {0x10, 0x20, 0x21, 0x22, 0x23, 0x24, 0x41};
    std::vector<uint8_t> c = {'D', 0xBB};
    for (size_t i = 0; i < 7; ++i) {
        const auto data = MakeLogicData(types[i], 1, 6, 256 + 32 * i);
        const size_t n = data.size();
        c.insert(c.end(), {uint8_t(n >> 8), 60, uint8_t(n & 0xFF), 1, 0, 0});
        c.insert(c.end(), data.begin(), data.end());
    }
    uint8_t sum = 0;
    for (uint8_t b : c) sum = uint8_t(sum + b);
    // The last section's header bytes 4 and 5 (not read by the reader).
    const size_t lastHeader = c.size() - (256 + 32 * 6) - 6;
    c[lastHeader + 4] = uint8_t(0 - sum);
    return c;
}

bool Demo(const fs::path& dir)
{
    const Version boot105{1, 5, 0, 0, 12, 3, 2019}, boot106{1, 6, 0, 0, 4, 5, 2021};
    const Version fw117{1, 17, 6, 123, 9, 11, 2021}, fw118{1, 18, 0, 0, 20, 6, 2022};
    const uint8_t tps[6] = {'V', 2, 2, 0, 3, 0};
    return Write(dir / "QZ9_FirmLoad/F618_105.bin", MakeBootImage(boot105)) &&
           Write(dir / "QZ9_FirmLoad/F618_106.bin", MakeBootImage(boot106)) &&
           Write(dir / "QZ9_FSW/F619_117.06.123.HEX", FirmwareHex(fw117)) &&
           Write(dir / "QZ9_FSW/F619_118.HEX", FirmwareHex(fw118)) &&
           Write(dir / "QZ9_Logic/Logic_0160.bin", LogicContainer()) &&
           Write(dir / "tps_fsw/QZ9_TPS_2_2_0.IMG", MakeProfinetImage(tps, 3000));
}

}  // namespace

int main(int argc, char** argv)
{
    bool ok = argc > 1 && argc % 2 == 1;
    for (int i = 1; ok && i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--program") == 0) {
            ok = Program(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--demo") == 0) {
            ok = Demo(argv[i + 1]);
        } else {
            ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "usage: qz_testimages [--program DIR] [--demo DIR]\n");
        return 1;
    }
    return 0;
}
