// Progress output of the download and upload runs: marks of HEX and binary
// downloads, and the hex dump (or the short marks) of an upload.
#pragma once

#include <cstdint>
#include <string>

namespace fwldr {

struct ProgressState {
    int firstCall = 0;
    uint32_t lastProgress = 0;
    uint32_t extSegment = 0;
    uint32_t extLinear = 0;
    uint32_t currentParagraph = 0;
    uint32_t lastParagraph = 0;
    uint32_t dumpAddress = 0;
    uint16_t dumpColumn = 0;
    char asciiColumn[16] = {};
};

// Each call returns the text to print for one record or piece.
class ProgressPrinter {
public:
    ProgressState& State() { return state_; }

    // Paragraph address (address / 16) of a HEX load offset under the address
    // records seen so far.
    uint32_t GetHexAddress(uint16_t offset) const;

    // One converted HEX record: load offset in bytes 2-3, type in byte 4, the
    // address value of types 2 and 4 in bytes 5-6.
    std::string HexProgress(const unsigned char* record);
    // Progress word of a binary download: units of 256 bytes.
    std::string BinProgress(uint16_t progressWord);
    // One received piece of an upload (segment and offset give the start address
    // of the upload, used at the first call).
    std::string UploadDump(const unsigned char* data, uint16_t length, bool last, bool shortOutput, uint16_t segment,
                           uint16_t offset);

private:
    std::string LineStart(uint32_t address) const;
    std::string AsciiColumn() const;
    ProgressState state_;
};

}  // namespace fwldr
