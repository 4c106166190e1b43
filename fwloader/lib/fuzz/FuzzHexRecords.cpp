// Fuzz entry point: arbitrary bytes as an Intel HEX file, read record by record, converted and
// checked for records that disagree as the download library does before it sends them; what it
// keeps to send is every record up to the end-of-file record, converted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "HexRecords.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;  // an empty buffer cannot be opened as a stream
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    Require(file != nullptr);
    size_t lineEnds = 0;
    for (size_t i = 0; i < size; ++i) lineEnds += data[i] == '\n';

    fwl::HexRecordReader reader;
    reader.Attach(file, 0, 1);
    char text[fwl::kHexMaxRecordText + 1];
    uint8_t piece[fwl::kHexMaxPiece];
    uint64_t lastLine = 1;
    uint64_t lastPosition = reader.Position();
    fwl::HexOverlapCheck overlap;
    // The first damaged record before the first end-of-file record, as the check before a
    // download must find it.
    std::optional<uint64_t> firstDamaged;
    bool checked = false;
    std::vector<uint8_t> sent;  // the records before the first damaged one, up to the end record
    while (!reader.AtEnd(UINT64_MAX)) {
        size_t length = 0;
        const bool fits = reader.Next(text, &length);
        // Every record text consumes input, lies within the file and holds no blank.
        Require(reader.Position() > lastPosition && reader.Position() <= size);
        lastPosition = reader.Position();
        Require(length <= fwl::kHexMaxRecordText && text[length] == 0);
        for (size_t i = 0; i < length; ++i) Require(!IsBlank(text[i]));
        Require(reader.Line() >= lastLine && reader.CurrentLine() <= lineEnds + 1);
        lastLine = reader.Line();
        const auto damaged = [&] {
            if (!checked) firstDamaged = reader.Line();
            checked = true;
        };
        if (!fits) {
            damaged();
            continue;
        }

        uint16_t pieceLength = 0;
        bool endOfFile = false;
        if (fwl::ConvertHexRecord(text, length, piece, &pieceLength, &endOfFile) != fwl::HexCheck::Ok) {
            damaged();
            continue;
        }
        // A converted record: its header, its count and the length of its text agree.
        Require(piece[0] == ':' && pieceLength == piece[1] + 5u && pieceLength <= fwl::kHexMaxPiece);
        Require(length == 11u + 2u * piece[1]);
        Require(endOfFile == (piece[4] == 1));
        // The same record twice never disagrees with itself.
        if (overlap.Add(piece)) {
            Require(overlap.Add(piece));
            if (!checked) sent.insert(sent.end(), piece, piece + pieceLength);
        } else {
            damaged();
        }
        if (endOfFile) checked = true;
    }

    // The check before a download names a line of the file, the first damaged one where the
    // reading above found it; a sound file keeps exactly the records read above.
    std::rewind(file);
    std::vector<uint8_t> kept;
    const fwl::HexRead read = fwl::ReadHexRecords(file, 0, 1, UINT64_MAX, size, true, &kept);
    Require(read.status == fwl::HexRead::Sound || read.status == fwl::HexRead::Damaged);
    Require(read.status == fwl::HexRead::Sound || (read.line >= 1 && read.line <= lineEnds + 1));
    if (firstDamaged) Require(read.status == fwl::HexRead::Damaged && read.line == *firstDamaged);
    if (read.status == fwl::HexRead::Sound) Require(kept == sent);
    std::fclose(file);
    return 0;
}
