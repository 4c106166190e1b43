#pragma once
// The clone file (*.clns): a 256-byte header with readable identification lines, a marker,
// the file length and a checksum, then the device's memory area 3, its flash configuration,
// the boot loader image and the application firmware (Intel HEX text) up to the end of the
// file. Header text is Windows-1252.
#include <cstdint>
#include <functional>
#include <string>

#include "link/DeviceIdentity.h"

namespace clonefile {

constexpr uint32_t kHeaderSize = 256;
constexpr uint32_t kHeaderTextLimit = 224;  // the header lines end before the marker
constexpr uint32_t kMarkerOffset = 224;     // "CLNS"
constexpr uint32_t kLengthOffset = 228;     // unsigned 32-bit: the whole file's length
constexpr uint32_t kChecksumOffset = 255;   // makes the 8-bit sum of the whole file 0
constexpr uint32_t kMemoryOffset = 0x100;   // memory area 3, addresses 0 to 65,535
constexpr uint32_t kMemorySize = 65536;
constexpr uint32_t kMemoryBlockSize = 128;
constexpr uint32_t kMemoryBlocks = kMemorySize / kMemoryBlockSize;
constexpr uint32_t kFlashConfigOffset = 0x10100;
constexpr uint32_t kFlashConfigSize = 0x8000;
constexpr uint32_t kBootImageOffset = 0x18100;
constexpr uint32_t kBootImageSize = 0x8000;
constexpr uint32_t kFirmwareOffset = 0x20100;  // to the end of the file
constexpr uint8_t kMarker[4] = {'C', 'L', 'N', 'S'};

static_assert(kLengthOffset == kMarkerOffset + 4);
static_assert(kChecksumOffset == kHeaderSize - 1);
static_assert(kMemoryOffset == kHeaderSize);
static_assert(kMemoryBlocks == 512);
static_assert(kFlashConfigOffset == kMemoryOffset + kMemorySize);
static_assert(kBootImageOffset == kFlashConfigOffset + kFlashConfigSize);
static_assert(kFirmwareOffset == kBootImageOffset + kBootImageSize);

constexpr int kCommentLimit = 80;     // characters of the FI line
constexpr unsigned kLineLimit = 128;  // NextHeaderLine's limit when the comment is read back

}  // namespace clonefile

// Values of the last parsed clone header.
extern uint32_t CloneFamilyValue;                 // VA: device parameter 28 of the cloned device
extern std::string CloneArticleNumber;            // DA: at most 19 characters
extern bool CloneArticleNumberCut;                // the DA word was longer than 19 characters
extern DeviceVersionRecord CloneFirmwareVersion;  // VF
extern DeviceVersionRecord CloneLoaderVersion;    // VB

// The header lines in the writer's exact forms, each ended by a line feed (Windows-1252).
std::string CloneVfLine(uint32_t articleCode, const DeviceVersionRecord& firmware);
std::string CloneFiLine(const std::u16string& comment);
std::string CloneVhLine(const std::u16string& versionAndDate);
std::string CloneVbLine(const DeviceVersionRecord& loader);
std::string CloneVaLine(uint32_t parameter28);
std::string CloneVlLine(uint8_t major, uint8_t minor);
std::string CloneDaLine(const std::string& articleNumber);
// The firmware file name that a VF line names (the text after "VF:" without the line feed).
std::string CloneFirmwareFileName(const std::string& vfLine);
// The boot image's path below the program folder: QZ9_FirmLoad/F618_<major><minor><patch>.bin,
// the patch left out when 0.
std::string CloneBootImageName(const DeviceVersionRecord& loader);

// Seeks the first line feed of `text` (size bytes, or up to a zero byte); when it lies within
// the first `limit` bytes, replaces it by a zero byte, copies the line before it into `line`
// and returns the position after it; else nullptr and nothing copied.
char* NextHeaderLine(char* text, size_t size, std::string& line, unsigned limit);

// 1 when the file is a complete, undamaged clone file (longer than the header, the marker, its
// length, a byte sum of 0 and a VF line first), with its first 256 bytes in `header`; else 0.
// The file is opened for reading only.
int CheckCloneHeader(const std::string& path, uint8_t header[clonefile::kHeaderSize]);

// Appends every header line to the header memo and sets the clone values from the lines VA,
// DA, VF and VB; the memo is not cleared first.
void ParseCloneHeader(const uint8_t header[clonefile::kHeaderSize]);

// The article number of a device type code (the low byte of parameter 28): seven digits.
std::string ArticleNumberOfType(int typeCode);

// The header memo of the main window as the clone functions use it (installed by the program;
// tests install their own).
struct TCloneHeaderMemo {
    std::function<void()> Clear;
    std::function<void(const std::u16string& line)> Append;
    std::function<void(bool shown)> SetShown;
};
extern TCloneHeaderMemo CloneHeaderMemo;

// The preview of a clone file dialog's current file: the memo shows the file's header lines,
// DISK_TXT 345 for a file that is no clone file, nothing for one that cannot be read.
void PreviewCloneHeader(const std::string& path);
