// Fuzz entry point: arbitrary bytes as an Intel HEX file, read record by record, converted and
// checked for records that disagree as the download library does before and while it sends them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    int lastLine = 1;
    uint64_t lastPosition = reader.Position();
    fwl::HexOverlapCheck overlap;
    while (!reader.AtEnd(UINT64_MAX)) {
        size_t length = 0;
        const bool fits = reader.Next(text, &length);
        // Every record text consumes input, lies within the file and holds no blank.
        Require(reader.Position() > lastPosition && reader.Position() <= size);
        lastPosition = reader.Position();
        Require(length <= fwl::kHexMaxRecordText && text[length] == 0);
        for (size_t i = 0; i < length; ++i) Require(!IsBlank(text[i]));
        Require(reader.Line() >= lastLine && static_cast<size_t>(reader.CurrentLine()) <= lineEnds + 1);
        lastLine = reader.Line();
        if (!fits) continue;

        uint16_t pieceLength = 0;
        bool endOfFile = false;
        if (fwl::ConvertHexRecord(text, length, piece, &pieceLength, &endOfFile) != fwl::HexCheck::Ok) continue;
        // A converted record: its header, its count and the length of its text agree.
        Require(piece[0] == ':' && pieceLength == piece[1] + 5u && pieceLength <= fwl::kHexMaxPiece);
        Require(length == 11u + 2u * piece[1]);
        Require(endOfFile == (piece[4] == 1));
        // The same record twice never disagrees with itself.
        if (overlap.Add(piece)) Require(overlap.Add(piece));
    }
    std::fclose(file);
    return 0;
}
