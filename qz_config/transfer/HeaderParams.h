#pragma once
// The header settings of a configuration travel to and from the device as 71 device
// parameters, each one 4-byte little-endian value. Five settings travel split into a low
// byte and a high part (two indexes each); the variant word does not travel at all.
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int16_t HEADER_PARAM_COUNT = 71;
constexpr size_t CONFIG_HEADER_BYTES = 552;

// Device parameter id of each header index.
extern const std::array<uint8_t, HEADER_PARAM_COUNT> HeaderParamIds;

enum class HeaderParamForm : uint8_t {
    Word,        // the whole 32-bit field
    LowByte,     // read: the whole value; written: bits 0..7 of the field
    HighPart,    // read: ORed in shifted left by 8; written: bits 8..31 of the field
    Bits16,      // read: low 16 bits sign-extended; written: low 16 bits zero-extended
    ReadOnly16,  // as Bits16, but never written
    Intensity,   // the device's intensity code of the default intensity index
};

HeaderParamForm HeaderParamFormOf(int16_t index);
// Offset of the index's field within the configuration header.
size_t HeaderParamOffset(int16_t index);
// True for the indexes that a save never writes.
inline bool HeaderParamReadOnly(int16_t index) { return index >= 65 && index <= 69; }

// Stores a value read from the device into the 552-byte header, by the index's form.
void StoreHeaderParamBytes(int16_t index, int32_t value, uint8_t* header, bool smallModel);
// The value to write for the index, made from the 552-byte header (not changed).
int32_t ComposeHeaderParamBytes(int16_t index, const uint8_t* header, bool smallModel);
