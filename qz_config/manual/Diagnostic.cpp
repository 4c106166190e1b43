/*
 * Decodes a raw little-endian recording by fixed offsets and saves it as a text table. The writer
 * formats the one global record, so that record must be filled before the call.
 */
#include "manual/Diagnostic.h"

#include <cstdio>

#include "AtomicFile.h"
#include "manual/LeFields.h"

DiagnosticRecord TheDiagnosticRecord;

uint16_t DiagnosticRecord::SampleCount() const { return LeGet16(Bytes + kSampleCountOffset); }
// The accessors do not check the index, so callers keep i below kSamples. SeriesA(1) reads bytes
// 12 to 15.
int32_t DiagnosticRecord::SeriesA(size_t i) const { return int32_t(LeGet32(Bytes + kSeriesAOffset + 4 * i)); }
int16_t DiagnosticRecord::SeriesB(size_t i) const { return int16_t(LeGet16(Bytes + kSeriesBOffset + 2 * i)); }
int16_t DiagnosticRecord::SeriesC(size_t i) const { return int16_t(LeGet16(Bytes + kSeriesCOffset + 2 * i)); }
int32_t DiagnosticRecord::SeriesD(size_t i) const { return int32_t(LeGet32(Bytes + kSeriesDOffset + 4 * i)); }

std::string FormatDiagnosticLines(const DiagnosticRecord& record)
{
    std::string text;
    const size_t count = record.SampleCount();
    size_t i = 0;
    // The body runs before the test, so a count of 0 still gives one line. The count can reach
    // 65535, and the kSamples bound keeps the reads inside Bytes.
    do {
        // Plain integers: no locale takes part.
        char line[80];
        std::snprintf(line, sizeof line, "%04d %7d %7d %7d %7d\r\n", int(i), int(record.SeriesA(i)),
                      int(record.SeriesB(i)), int(record.SeriesC(i)), int(record.SeriesD(i)));
        text += line;
        ++i;
    } while (i < DiagnosticRecord::kSamples && i < count);
    return text;
}

bool WriteDiagnosticFile(const std::string& path)
{
    const std::string text = FormatDiagnosticLines(TheDiagnosticRecord);
    return qzplatform::WriteFileAtomically(path, text.data(), text.size());
}
