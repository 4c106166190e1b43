#pragma once
// One controller parameter set of a scanner head: 224 bytes, little-endian, packed. A name of
// at most 15 characters ended by a NUL (first byte 0: the set holds no data), then 52 signed
// 32-bit values that this program carries unchanged. On the wire it travels in four blocks
// of 56 bytes; a set file holds it byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kScannerSetBytes = 224;
constexpr size_t kScannerBlockBytes = 56;
constexpr int kScannerBlockCount = 4;
constexpr size_t kScannerNameBytes = 16;
constexpr size_t kScannerFlagsOffset = 184;  // option bits; bit 2: linear head

struct ScannerParamSet {
    uint8_t bytes[kScannerSetBytes] = {};
    uint8_t& operator[](size_t i) { return bytes[i]; }
    const uint8_t& operator[](size_t i) const { return bytes[i]; }
    uint8_t* data() { return bytes; }
    const uint8_t* data() const { return bytes; }
    // The name as stored (Windows-1252), up to its NUL and at most 15 characters.
    std::string Name() const;
    // Stores `name` (at most 15 characters) with NUL padding to 16 bytes.
    void SetName(const std::string& name);
};
static_assert(sizeof(ScannerParamSet) == kScannerSetBytes);
static_assert(kScannerBlockBytes * kScannerBlockCount == kScannerSetBytes);
