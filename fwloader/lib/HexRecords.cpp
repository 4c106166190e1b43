/*
 * Turns Intel HEX text into the pieces a download sends and stops at the first fault.
 * ReadHexRecords drives the work: it attaches the reader, then takes one text at a time, decodes
 * it into a piece, runs the piece through the overlap check and appends it to the caller's vector.
 * The overlap check uses the fields of a piece as they are, so it must follow a successful
 * conversion. It also needs the pieces in file order, because address records decide where later
 * data records lie.
 */
#include "HexRecords.h"

namespace fwl {
namespace {

// Maps a byte to its digit value, or to -1 for any other character, so one sign test finds a bad
// digit. The index must be unsigned: a plain char above 127 may be negative and would read before
// the table.
struct DigitTable {
    int8_t value[256];
    constexpr DigitTable() : value()
    {
        // Must run before the digits are entered: value() leaves zeros, which would let every
        // character pass as digit 0.
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) {
            value['A' + i] = static_cast<int8_t>(10 + i);
            value['a' + i] = static_cast<int8_t>(10 + i);
        }
    }
};
constexpr DigitTable kDigits;

inline bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Example: ":02001000A1B29B" has 15 characters, so n is 7 = count 2 + 5, and its bytes add up to
// 0x200, whose low byte is 0. The piece becomes 3A 02 10 00 00 A1 B2. On failure pieceLength and
// endOfFile stay untouched, but piece may be partly overwritten.
HexCheck ConvertHexRecord(const char* text, size_t length, uint8_t* piece, uint16_t* pieceLength, bool* endOfFile)
{
    if (length > kHexMaxRecordText) return HexCheck::TooLong;
    // 11 characters are the colon and five digit pairs, a record without data, so bytes[0] to
    // bytes[3] are filled when they are read below.
    if (length < 11 || text[0] != ':' || (length - 1) % 2 != 0) return HexCheck::Syntax;
    uint8_t bytes[(kHexMaxRecordText - 1) / 2];
    const size_t n = (length - 1) / 2;
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        int hi = kDigits.value[static_cast<unsigned char>(text[1 + 2 * i])];
        int lo = kDigits.value[static_cast<unsigned char>(text[2 + 2 * i])];
        if (hi < 0 || lo < 0) return HexCheck::Syntax;
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    const uint8_t count = bytes[0];
    if (n != count + 5u) return HexCheck::Length;
    if (sum != 0) return HexCheck::Checksum;
    const uint8_t type = bytes[3];
    const uint8_t* data = bytes + 4;
    piece[0] = static_cast<uint8_t>(text[0]);
    piece[1] = count;
    piece[2] = bytes[2];  // load offset, low byte first
    piece[3] = bytes[1];
    piece[4] = type;
    switch (type) {
    case 0:
        for (size_t i = 0; i < count; ++i) piece[5 + i] = data[i];
        break;
    case 1:
        if (count != 0) return HexCheck::Type;
        break;
    case 2:
    case 4:
        if (count != 2) return HexCheck::Type;
        piece[5] = data[1];
        piece[6] = data[0];
        break;
    case 3:
        if (count != 4) return HexCheck::Type;
        // Two separate 16-bit words, each turned low byte first while their order stays: 12 34 56
        // 78 becomes 34 12 78 56. Type 5 is one 32-bit value and is reversed whole, to 78 56 34
        // 12.
        piece[5] = data[1];
        piece[6] = data[0];
        piece[7] = data[3];
        piece[8] = data[2];
        break;
    case 5:
        if (count != 4) return HexCheck::Type;
        piece[5] = data[3];
        piece[6] = data[2];
        piece[7] = data[1];
        piece[8] = data[0];
        break;
    default: return HexCheck::Type;
    }
    *pieceLength = static_cast<uint16_t>(count + 5);
    *endOfFile = type == 1;
    return HexCheck::Ok;
}

bool HexOverlapCheck::Add(const uint8_t* piece)
{
    const uint8_t count = piece[1];
    const uint16_t offset = static_cast<uint16_t>(piece[2] | piece[3] << 8);
    switch (piece[4]) {
    case 0: break;
    case 2: extSegment_ = static_cast<uint32_t>(piece[5] | piece[6] << 8); return true;
    case 4: extLinear_ = static_cast<uint32_t>(piece[5] | piece[6] << 8); return true;
    default: return true;
    }
    // Both bases count together, and setting one does not clear the other. Linear 0x0800 with
    // segment 0 and offset 0x0100 gives 0x08000100.
    const uint32_t start = offset + extLinear_ * 65536u + extSegment_ * 16u;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t address = start + i;
        // The page is looked up for each byte because a record may cross a page border: 0x08000FFF
        // is the last byte of page 0x8000, the next address the first of page 0x8001.
        std::unique_ptr<Page>& page = pages_[address >> kPageBits];
        if (!page) page = std::make_unique<Page>();
        const uint32_t at = address & ((1u << kPageBits) - 1);
        const uint8_t value = piece[5 + i];
        if (page->given[at] && page->data[at] != value) return false;
        page->given[at] = true;
        page->data[at] = value;
    }
    return true;
}

// Does not seek: the file must already stand at startPosition, since position_ only counts from
// there.
void HexRecordReader::Attach(FILE* file, uint64_t startPosition, uint64_t startLine, uint64_t end)
{
    file_ = file;
    position_ = startPosition;
    end_ = end;
    line_ = startLine;
    tokenLine_ = startLine;
    eof_ = false;
    SkipBlanks();
}

// The next character, or EOF at the end of the file or at the position end.
int HexRecordReader::Get() { return position_ >= end_ ? EOF : getc_unlocked(file_); }

void HexRecordReader::SkipBlanks()
{
    for (;;) {
        int c = Get();
        if (c == EOF) {
            eof_ = true;
            return;
        }
        if (!IsBlank(c)) {
            ungetc(c, file_);
            return;
        }
        ++position_;
        if (c == '\n') ++line_;
    }
}

bool HexRecordReader::Next(char* text, size_t* length)
{
    // Kept before reading, because skipping the blanks after the text moves line_ on to the next
    // text.
    tokenLine_ = line_;
    size_t n = 0;
    bool fits = true;
    for (;;) {
        int c = Get();
        if (c == EOF) {
            eof_ = true;
            break;
        }
        if (IsBlank(c)) {
            ungetc(c, file_);
            break;
        }
        ++position_;
        if (n == kHexMaxRecordText) {
            // Longer than any record: the file is damaged here, and the rest of the text (which
            // may run on for gigabytes) is left unread.
            fits = false;
            break;
        }
        text[n++] = static_cast<char>(c);
    }
    text[n] = 0;
    *length = n;
    if (!eof_) {
        if (fits) {
            SkipBlanks();
        } else {
            // The reader stopped inside the text. Where the text ends right here, its end is
            // taken now, as after any other text: the next call then starts on a new text or
            // the end is reported, and every call takes input.
            const int c = Get();
            if (c == EOF) {
                eof_ = true;
            } else {
                ungetc(c, file_);
                if (IsBlank(c)) SkipBlanks();
            }
        }
    }
    return fits;
}

HexRead ReadHexRecords(FILE* file, uint64_t startPosition, uint64_t startLine, uint64_t limit, uint64_t end,
                       bool wholeFile, std::vector<uint8_t>* pieces, size_t room)
{
    HexRecordReader reader;
    reader.Attach(file, startPosition, startLine, end);
    char text[kHexMaxRecordText + 1];
    uint8_t piece[kHexMaxPiece];
    HexOverlapCheck overlap;
    bool anyRecord = false;
    bool sawEnd = false;
    size_t kept = 0;
    // The limit is tested only between records: one that starts before it is read to its end, even
    // beyond the limit.
    while (!reader.AtEnd(limit)) {
        size_t length = 0;
        uint16_t pieceLength = 0;
        bool endRecord = false;
        const bool fits = reader.Next(text, &length);
        // A file that ends before its length has lost its end, in the text just read too.
        if (reader.EndedEarly()) return {HexRead::Unreadable};
        if (!fits || ConvertHexRecord(text, length, piece, &pieceLength, &endRecord) != HexCheck::Ok ||
            !overlap.Add(piece))
            return {HexRead::Damaged, reader.Line()};
        anyRecord = true;
        if (pieces) {
            // kept never exceeds room, so the subtraction cannot wrap, whereas kept + pieceLength
            // could.
            if (pieceLength > room - kept) return {HexRead::TooLarge};
            pieces->insert(pieces->end(), piece, piece + pieceLength);
            kept += pieceLength;
        }
        if (endRecord) {
            sawEnd = true;
            break;
        }
    }
    // Catches a file that ended early while Attach skipped blanks, when the loop never ran.
    if (reader.EndedEarly()) return {HexRead::Unreadable};
    // A whole file must end with its end-of-file record: without it the file was cut short.
    if (!anyRecord || (wholeFile && !sawEnd)) return {HexRead::Damaged, reader.CurrentLine()};
    return {HexRead::Sound};
}

}  // namespace fwl
