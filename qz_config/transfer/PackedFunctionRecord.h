#pragma once
// The 52-byte wire form of a function record, as device messages carry it.
//
// Every value of a function record is a 32-bit word; on the wire each has the device's
// width. Packing narrows without any check (low bits), unpacking widens (unsigned fields
// with zeros, signed ones with their sign). The packed record holds neither the function
// number nor the used flag: the message around it carries those.
#include <cstddef>
#include <cstdint>

constexpr size_t PACKED_FUNCTION_SIZE = 52;
constexpr size_t FUNCTION_RECORD_BYTES = 184;

// Offsets within the packed record.
enum : size_t {
    PFR_NAME = 0,       // 12 bytes
    PFR_RESERVED = 12,  // never written by the packer, never read by the unpacker
    PFR_MODE = 13,
    PFR_RETURN_MODE = 14,
    PFR_RETURN_ANGLE = 15,  // signed 16
    PFR_FLAGS = 17,
    PFR_NEXT = 18,          // signed 16
    PFR_OBJECT_ANGLE = 20,  // 32
    PFR_TEACH_ANGLE = 24,   // signed 16
    PFR_TOLERANCE = 26,     // unsigned 16
    PFR_INTENSITY = 28,     // device code
    PFR_COUNTER = 29,       // 32
    PFR_ALARM_LEVEL = 33,   // 32
    PFR_OUTPUT1 = 37,       // 37..40
    PFR_AREA1A = 41,        // 41, 43, 45, 47 signed 16
    PFR_NEXT_KO = 49,       // signed 16
    PFR_RETURN_MODE_KO = 51,
};

// Offsets within the 184-byte function record of the configuration image.
enum : size_t {
    FR_USED = 0,
    FR_NAME = 4,  // 16 bytes
    FR_MODE = 20,
    FR_RETURN_MODE = 24,
    FR_RETURN_VALUE = 28,
    FR_FLAGS = 32,
    FR_OBJECT_ANGLE = 36,
    FR_TEACH_ANGLE = 40,
    FR_TOLERANCE = 44,
    FR_INTENSITY = 48,
    FR_OUTPUT1 = 52,  // 52, 56, 60, 64
    FR_AREA1A = 68,   // 68, 72, 76, 80
    FR_COUNTER = 84,
    FR_ALARM_LEVEL = 88,
    FR_NEXT = 92,
    FR_NEXT_KO = 96,
    FR_RETURN_MODE_KO = 100,
    FR_RESERVED_LINKS = 104,  // 20 words
};

// Packs the 184 record bytes into the 52 bytes at `packed` under the given intensity scale.
// Writes bytes 0..11 and 13..51; byte 12 keeps what the destination held.
void PackFunctionBytes(const uint8_t* record, uint8_t* packed, bool smallModel);
// Overwrites all 184 record bytes from the 52 packed bytes; the result is a used record
// whose name is terminated and whose reserved links are 0.
void UnpackFunctionBytes(const uint8_t* packed, uint8_t* record, bool smallModel);
