#pragma once
// The memory map of the simulated QZ Talvo9 that our loader scripts, hooks and test images
// follow (MEMORY-MAP.md explains it), and the records the device checks in it. Shared by the
// simulated device, the tool that makes the test images and hooks, and the test that checks
// the scripts against the map.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzsim::fwmap {

// Flash: 1 MiB in 64 KiB sectors (flash type 1 of the loader), from address 0.
constexpr uint32_t kSectorSize = 0x10000;
constexpr uint32_t kFlashSize = 0x100000;
constexpr uint32_t kBootRegion = 0x00000000;  // the boot loader, 32 KiB (sector 0)
constexpr uint32_t kBootImageSize = 0x8000;
constexpr uint32_t kBootVersionText = 0x00000010;  // "d.dd.dd" inside the boot loader
constexpr uint32_t kFirmwareRegion = 0x00010000;   // the application, sectors 1 to 7
constexpr uint32_t kFirmwareRecord = 0x00010000;   // its identity record
constexpr unsigned kFirmwareFirstSector = 1, kFirmwareLastSector = 7;
constexpr uint32_t kFlashConfig = 0x00080000;  // the flash configuration, sectors 8 to 11
constexpr uint32_t kFlashConfigSize = 0x8000;
constexpr uint32_t kFlashConfigValue1 = 8, kFlashConfigValue2 = 8200;  // the device's own value
constexpr unsigned kFlashConfigFirstSector = 8, kFlashConfigLastSector = 11;

// RAM: where the hooks put their marks and where images wait for the program that moves them.
constexpr uint32_t kIntHookMark = 0x00000400;
constexpr uint32_t kJmpHookMark = 0x00000480;
constexpr uint32_t kPrgFldMark = 0x00000500;
constexpr uint32_t kIspProgMark = 0x00000580;
constexpr size_t kMarkSize = 16;
constexpr uint32_t kBootImageStaging = 0x00020000;                                   // L:2000:0000
constexpr uint16_t kLogicSlot = 0x40;                                                // F:40
constexpr uint32_t kLogicStaging = (uint32_t(kLogicSlot) << 20) + 0x10000 + 0x5000;  // L:1000:5000

// The marks of the hooks (16 bytes each, zero-padded).
inline constexpr std::string_view kIntHookText = "QZ9 IntHook";
inline constexpr std::string_view kJmpHookText = "QZ9 JmpHook";
inline constexpr std::string_view kPrgFldText = "QZ9 PrgFld";
inline constexpr std::string_view kIspProgText = "QZ9 ispProg";

// Said in the bytes of every test image.
inline constexpr std::string_view kTestImageText = "test image, not firmware";

struct Version {
    uint8_t major = 0, minor = 0, patch = 0;
    uint16_t build = 0;
    uint8_t day = 1, month = 1;
    uint16_t year = 2020;
};

// Boot loader image (32 KiB): "QZ9BOOT\0", major, minor, patch, 0, five zero bytes, the version
// text "d.dd.dd" at 0x10, the test-image text at 0x20; its 8-bit byte sum is 0.
std::vector<uint8_t> MakeBootImage(const Version& v);
bool ReadBootImage(const uint8_t* image, size_t size, Version* v);

// Firmware identity record (64 bytes at kFirmwareRecord): "QZ9FWID\0", major, minor, patch, 0,
// build (LE16), day, month, year (LE16), article (LE32), the test-image text at 24; its 8-bit
// byte sum is 0.
constexpr size_t kFirmwareRecordSize = 64;
std::vector<uint8_t> MakeFirmwareRecord(const Version& v, uint32_t article);
bool ReadFirmwareRecord(const uint8_t* record, size_t size, Version* v, uint32_t* article);

// Logic section data: "QZ9LOGIC", device type code, major, minor (tenths, as the device reports
// it), 0, total length (LE32, at least 48), the test-image text at 16, filler; its byte sum is 0.
std::vector<uint8_t> MakeLogicData(uint8_t typeCode, uint8_t major, uint8_t minorTenths, size_t length);
bool ReadLogicData(const uint8_t* data, size_t size, uint8_t* typeCode, uint8_t* major, uint8_t* minorTenths,
                   uint32_t* length);

// PROFINET module image (*.IMG): "QZ9TPSIM", the six bytes that information block 30 reports
// from byte 42 on once the module runs it ('V', major, minor, patch, build, 0), two zero bytes,
// the test-image text at 16, filler up to `length`.
std::vector<uint8_t> MakeProfinetImage(const uint8_t version[6], size_t length);
bool ReadProfinetImage(const uint8_t* image, size_t size, uint8_t version[6]);

// An Intel HEX text of `data` at `address` (16-byte records, extended linear address records).
std::string MakeIntelHex(uint32_t address, const std::vector<uint8_t>& data);

// A hook: its 16-byte mark at `address` in RAM, as Intel HEX.
std::string MakeHook(uint32_t address, std::string_view mark);

}  // namespace qzsim::fwmap
