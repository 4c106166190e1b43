#pragma once
// The firmware update of the PROFINET module: the image file (*.IMG in tps_fsw) is read whole
// and sent over the device link in blocks of 54 bytes, each one request (command 0x0E) and its
// answer, while the main loop is held. Nothing between the blocks lets the window react; the
// progress window is redrawn before each block.
//
//   block: [1] 0xBB [2] 0x0E [3] 59 [4] 1 [5..8] block word, little-endian: bits 0-30 the block
//          number from 0, bit 31 set in the last block only [9..62] 54 image bytes (in the
//          last block the remaining 0 to 54 bytes, the rest zero)
#include <cstdint>
#include <string>
#include <vector>

#include "link/DeviceMessage.h"
#include "texts/ErrorInfo.h"

constexpr uint32_t kTpsImageCapacity = 1048576;  // the largest image the module takes
constexpr uint32_t kTpsBlockBytes = 54;
constexpr uint32_t kTpsLastBlock = 0x80000000u;
constexpr uint16_t kTpsBlockTimeoutMs = 10000;
constexpr uint16_t kTpsLastBlockTimeoutMs = 60000;

struct TpsImage {
    uint32_t Length = 0;  // bytes read from the file, 0 to kTpsImageCapacity
    uint32_t Reserved = 0;
    std::vector<uint8_t> Data;  // Length bytes
};

// Reads the whole file into `image`: 1 on success (an empty file too); 0 for an empty path, a
// file that cannot be opened or read, and a file larger than kTpsImageCapacity (nothing of it
// is taken).
int ReadWholeFile(const std::string& path, TpsImage& image);

// The block with number `block` of `image`, and its answer time-out.
DeviceMessage MakeTpsImageBlock(const TpsImage& image, uint32_t block, uint16_t* timeoutMs);
// How many blocks the image takes (an empty image one).
uint32_t TpsBlockCount(const TpsImage& image);
// The progress shown before block `block`: block * 100 / max(1, Length / 54).
int TpsProgress(const TpsImage& image, uint32_t block);

// Sends the image block by block under the progress window (DISK_TXT 119), with the main
// loop's polling held. 1 when every block was answered without error; 0 at the first block
// that failed (no retry, no further block), its error in `error`.
int DownloadTpsImage(const TpsImage& image, ErrorInfo* error);

// The menu command "PROFINET-FW Update": file dialog, read, download, wait for the device, and
// the final message. Every failure is shown to the user.
void ProfinetUpdateCommand();

// The path of the last image chosen (kept until the next run of the command).
extern std::string TpsImagePath;
