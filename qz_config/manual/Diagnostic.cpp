#include "manual/Diagnostic.h"

#include <cstdio>

#include "AtomicFile.h"

DiagnosticRecord TheDiagnosticRecord;

namespace {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

uint16_t DiagnosticRecord::SampleCount() const { return Get16(Bytes + kSampleCountOffset); }
int32_t DiagnosticRecord::SeriesA(size_t i) const { return int32_t(Get32(Bytes + kSeriesAOffset + 4 * i)); }
int16_t DiagnosticRecord::SeriesB(size_t i) const { return int16_t(Get16(Bytes + kSeriesBOffset + 2 * i)); }
int16_t DiagnosticRecord::SeriesC(size_t i) const { return int16_t(Get16(Bytes + kSeriesCOffset + 2 * i)); }
int32_t DiagnosticRecord::SeriesD(size_t i) const { return int32_t(Get32(Bytes + kSeriesDOffset + 4 * i)); }

std::string FormatDiagnosticLines(const DiagnosticRecord& record)
{
    std::string text;
    const size_t count = record.SampleCount();
    size_t i = 0;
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
