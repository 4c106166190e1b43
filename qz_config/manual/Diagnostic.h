#pragma once
// The service dump: the device's diagnostic recording (memory area 2 from address 0) and the
// text file made of it, one line per sample.
#include <cstddef>
#include <cstdint>
#include <string>

// The raw image of the recording, little-endian and packed, as the device keeps it.
struct DiagnosticRecord {
    static constexpr size_t kSamples = 4000;
    static constexpr size_t kSize = 48008;
    static constexpr size_t kSampleCountOffset = 2;
    static constexpr size_t kSeriesAOffset = 8;      // i32[4000]
    static constexpr size_t kSeriesBOffset = 16008;  // i16[4000]
    static constexpr size_t kSeriesCOffset = 24008;  // i16[4000]
    static constexpr size_t kSeriesDOffset = 32008;  // i32[4000]
    uint8_t Bytes[kSize] = {};

    uint16_t SampleCount() const;
    int32_t SeriesA(size_t i) const;
    int16_t SeriesB(size_t i) const;
    int16_t SeriesC(size_t i) const;
    int32_t SeriesD(size_t i) const;
};
static_assert(DiagnosticRecord::kSeriesBOffset == DiagnosticRecord::kSeriesAOffset + 4 * DiagnosticRecord::kSamples);
static_assert(DiagnosticRecord::kSeriesCOffset == DiagnosticRecord::kSeriesBOffset + 2 * DiagnosticRecord::kSamples);
static_assert(DiagnosticRecord::kSeriesDOffset == DiagnosticRecord::kSeriesCOffset + 2 * DiagnosticRecord::kSamples);
static_assert(DiagnosticRecord::kSize == DiagnosticRecord::kSeriesDOffset + 4 * DiagnosticRecord::kSamples);
static_assert(sizeof(DiagnosticRecord) == DiagnosticRecord::kSize);

// The one record of the program: the dump button fills it right before it writes the file.
extern DiagnosticRecord TheDiagnosticRecord;

// The file's text: "%04d %7d %7d %7d %7d" per sample with CR LF, index 0 always, then while
// the index stays below the sample count and 4000.
std::string FormatDiagnosticLines(const DiagnosticRecord& record);

// Writes the lines of TheDiagnosticRecord into `path` (UTF-8), through a temporary file that
// replaces the target only when complete. False when the file cannot be written; an existing
// file then stays as it was.
bool WriteDiagnosticFile(const std::string& path);
