#pragma once
// Little-endian fields of the device's records and blocks, read byte by byte.
#include <cstdint>

inline uint16_t LeGet16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t LeGet32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
