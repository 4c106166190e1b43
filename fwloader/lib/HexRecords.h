// Intel HEX records as the boot loader receives them: each record text becomes one piece
// [first character][count][load offset, low byte first][type][payload]. Records are read once and
// checked whole (syntax, length, checksum, type) before anything is sent; what was checked is
// what is sent.
#pragma once

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace fwl {

// Longest record text: ":" + count + offset + type + 255 data bytes + checksum.
constexpr size_t kHexMaxRecordText = 1 + 2 + 4 + 2 + 2 * 255 + 2;
// Longest converted record: header of 5 bytes and 255 payload bytes.
constexpr size_t kHexMaxPiece = 5 + 255;

enum class HexCheck {
    Ok,
    Syntax,    // no ":" or a character that is no hexadecimal digit, odd length
    TooLong,   // longer than the longest record text
    Length,    // the count does not match the data field
    Checksum,  // the checksum does not match
    Type,      // unknown record type, or a count that does not fit the type
};

// Checks one record text and converts it into piece (at least kHexMaxPiece bytes). On
// success pieceLength is count + 5 and endOfFile tells the end-of-file record.
HexCheck ConvertHexRecord(const char* text, size_t length, uint8_t* piece, uint16_t* pieceLength, bool* endOfFile);

// Watches the converted records of one file for a byte that two data records give different
// values (the later one would win unseen in the device's memory); the same value again is
// allowed. Addresses are counted as the loader counts them: load offset + extended linear
// address x 65536 + extended segment address x 16, modulo 2^32, each byte of a record one on.
class HexOverlapCheck {
public:
    // Takes the next converted record (as ConvertHexRecord made it). False when it gives a byte
    // that an earlier record gave another value.
    bool Add(const uint8_t* piece);

private:
    static constexpr uint32_t kPageBits = 12;
    struct Page {
        uint8_t data[1u << kPageBits];
        std::bitset<(1u << kPageBits)> given;
    };
    uint32_t extLinear_ = 0;
    uint32_t extSegment_ = 0;
    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
};

// Reads record texts (runs of non-blank characters) from a file, keeping the byte position
// and the line number of the text last read. Lines are counted in 64 bits: a file that the
// loader reads (under 4 GiB) has up to 2^32 lines, and the count never wraps. Reading never goes
// past the position end (the file's length when it was opened): a file that grows later is read
// no further.
class HexRecordReader {
public:
    void Attach(FILE* file, uint64_t startPosition, uint64_t startLine, uint64_t end = UINT64_MAX);
    // True when the file has ended or the position has reached limit.
    bool AtEnd(uint64_t limit) const { return eof_ || position_ >= limit; }
    // True when the file ended, or could not be read on, before the position end.
    bool EndedEarly() const { return eof_ && position_ < end_; }
    // Reads the next record text; false when it is longer than kHexMaxRecordText: reading then
    // stops one character past that length, and the next call goes on inside the same text
    // unless it ended there. After Attach and after every call the reader stands on the first
    // character of a text or AtEnd holds, so every call takes input.
    // text must hold kHexMaxRecordText + 1 bytes.
    bool Next(char* text, size_t* length);
    uint64_t Line() const { return tokenLine_; }
    uint64_t CurrentLine() const { return line_; }
    uint64_t Position() const { return position_; }

private:
    int Get();
    void SkipBlanks();
    FILE* file_ = nullptr;
    uint64_t position_ = 0;
    uint64_t end_ = UINT64_MAX;
    uint64_t line_ = 1;
    uint64_t tokenLine_ = 1;
    bool eof_ = false;
};

// What reading the records of a HEX download found.
struct HexRead {
    enum Status {
        Sound,       // every record whole; the pieces hold them
        Damaged,     // a damaged record in line
        Unreadable,  // the file ended, or could not be read on, before the length it had
        TooLarge,    // its records need more than the room given
    };
    Status status;
    uint64_t line = 0;
};

// Reads, once, every record that a HEX download will send, from startPosition (which lies in line
// startLine) up to the position limit, never past end (the file's length when it was opened),
// and checks it: each record whole, and no byte given two values. A stretch without any record is
// damaged at its end, and so is a whole file (wholeFile) that does not end with its end-of-file
// record. The records converted go one after another into pieces (when given), at most room
// bytes of them: that is what the download sends. Reads the file from its current position.
HexRead ReadHexRecords(FILE* file, uint64_t startPosition, uint64_t startLine, uint64_t limit, uint64_t end,
                       bool wholeFile, std::vector<uint8_t>* pieces = nullptr, size_t room = SIZE_MAX);

}  // namespace fwl
