/*
 * Turns transfer records and pieces into progress text, which is returned rather than printed. The
 * position is kept in state_ between calls, so pieces must arrive in transfer order. The code here
 * only clears firstCall; a run that needs its first-call handling must have it set through
 * State(). BinProgress does not reset lastProgress, so a value left from an earlier run holds back
 * its marks.
 */
#include "Progress.h"

#include <cstdio>

#include "ByteOrder.h"

namespace fwldr {

namespace {

std::string Fmt(const char* format, unsigned long value)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Blanks, control bytes and 0xFF become '.'; bytes from 0x80 to 0xFE pass through unchanged.
char Printable(unsigned char b) { return (b >= 0x21 && b <= 0xFE) ? static_cast<char>(b) : '.'; }

}  // namespace

// Both bases are added: extLinear 1, extSegment 0 and offset 0x2340 make 0x12340, returned as
// 0x1234.
uint32_t ProgressPrinter::GetHexAddress(uint16_t offset) const
{
    const uint32_t address = offset + state_.extLinear * 65536u + state_.extSegment * 16u;
    return address >> 4;
}

std::string ProgressPrinter::HexProgress(const unsigned char* record)
{
    std::string out;
    if (state_.firstCall) {
        state_.firstCall = 0;
        out += "\n";
    }
    const uint16_t loadOffset = qzplatform::GetU16(record + 2);
    const unsigned char type = record[4];
    switch (type) {
    case 0:
        state_.currentParagraph = GetHexAddress(loadOffset);
        // Marks are at least 1024 paragraphs (16 KB) apart. The first test keeps the unsigned
        // subtraction from wrapping when a record lies below the last mark.
        if (state_.currentParagraph > state_.lastParagraph && state_.currentParagraph - state_.lastParagraph >= 1024) {
            out += Fmt(" * %4lxH", state_.currentParagraph);
            state_.lastParagraph = state_.currentParagraph;
        }
        break;
    case 2:
    case 4:
        if (type == 2)
            state_.extSegment = qzplatform::GetU16(record + 5);
        else
            state_.extLinear = qzplatform::GetU16(record + 5);
        state_.currentParagraph = GetHexAddress(loadOffset);
        out += Fmt(" * %4lxH", state_.currentParagraph);
        // Set even when the address went down, so the following data records are measured from the
        // new base.
        state_.lastParagraph = state_.currentParagraph;
        break;
    default: break;
    }
    return out;
}

std::string ProgressPrinter::BinProgress(uint16_t progressWord)
{
    const uint32_t bytes = static_cast<uint32_t>(progressWord) * 256u;
    // Compares whole 1 KB blocks: word 5 is 1280 bytes and prints 400 hex, then words 6 and 7
    // print nothing.
    if ((bytes & ~1023u) > (state_.lastProgress & ~1023u)) {
        state_.lastProgress = bytes;
        return Fmt(" *%6lx", bytes & ~1023u);
    }
    return {};
}

// Address 0x12340 is shown as 1000:2340; bits above the 20th are dropped.
std::string ProgressPrinter::LineStart(uint32_t address) const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "\n%04x:%04x  ", static_cast<unsigned>((address & 0xF0000u) / 16),
                  static_cast<unsigned>(address & 0xFFFFu));
    return buf;
}

std::string ProgressPrinter::AsciiColumn() const { return "  " + std::string(state_.asciiColumn, 16); }

std::string ProgressPrinter::UploadDump(const unsigned char* data, uint16_t length, bool last, bool shortOutput,
                                        uint16_t segment, uint16_t offset)
{
    std::string out;
    ProgressState& s = state_;
    if (shortOutput) {
        if (s.firstCall) {
            s.dumpAddress = 0;
            out += Fmt(" *%6lx", 0);
            s.lastProgress = 0;
        }
        // Tested before length is added, so a mark counts only the bytes of earlier pieces.
        if ((s.dumpAddress & ~1023u) > (s.lastProgress & ~1023u)) {
            out += Fmt(" *%6lx", s.dumpAddress & ~1023u);
            s.lastProgress = s.dumpAddress;
        }
        s.dumpAddress += length;
        s.firstCall = 0;
        return out;
    }

    if (s.firstCall) {
        s.dumpAddress = static_cast<uint32_t>(segment) * 16u + offset;
        // A start at 1000:0005 opens row 1000:0000 with five placeholders. Clearing firstCall lets
        // the next row boundary append this row's ASCII column.
        if (s.dumpAddress % 16 != 0) {
            out += LineStart(s.dumpAddress & ~15u);
            const unsigned column = s.dumpAddress % 16;
            for (unsigned i = 0; i < column; ++i) {
                if (i == 8) out += " ";
                out += ".. ";
                s.asciiColumn[i] = '.';
            }
            s.dumpColumn = static_cast<uint16_t>(column);
            s.firstCall = 0;
        }
    }
    for (uint16_t i = 0; i < length; ++i) {
        if (s.dumpAddress % 16 == 0) {
            // With an aligned start there is no earlier row to close.
            if (s.firstCall)
                s.firstCall = 0;
            else
                out += AsciiColumn();
            out += LineStart(s.dumpAddress);
            s.dumpColumn = 0;
        }
        if (s.dumpColumn == 8) out += " ";
        s.asciiColumn[s.dumpColumn] = Printable(data[i]);
        out += Fmt("%02lx ", data[i]);
        s.dumpColumn = static_cast<uint16_t>(s.dumpColumn + 1);
        s.dumpAddress += 1;
    }
    // Pads a partial row so its ASCII column lines up; a full row, at column 16, skips the
    // padding.
    if (last && !s.firstCall) {
        for (uint16_t c = s.dumpColumn; c < 16; ++c) {
            if (c == 8) out += " ";
            out += "   ";
            s.asciiColumn[c] = ' ';
        }
        s.dumpColumn = 16;
        out += AsciiColumn();
    }
    s.firstCall = 0;
    return out;
}

}  // namespace fwldr
