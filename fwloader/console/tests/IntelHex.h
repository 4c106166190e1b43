// Intel HEX text of a byte image, for the fixtures of download runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fwldr::test {

// One record: colon, byte count, offset, type, data and checksum, all in hex. The count has two
// digits, so `data` may hold at most 255 bytes.
inline std::string HexRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data)
{
    std::string line = ":";
    char buf[16];
    uint8_t sum = static_cast<uint8_t>(data.size() + (offset >> 8) + (offset & 0xFF) + type);
    std::snprintf(buf, sizeof buf, "%02X%04X%02X", static_cast<unsigned>(data.size()), offset, type);
    line += buf;
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
        sum = static_cast<uint8_t>(sum + b);
    }
    // The two's complement makes all bytes of the record add up to 0 modulo 256. The end record
    // has the sum 1, so it gets FF: ":00000001FF".
    std::snprintf(buf, sizeof buf, "%02X\n", static_cast<uint8_t>(0x100 - sum));
    return line + buf;
}

// Data records of 16 bytes from address 0 (below 64 KB), then the end record.
inline std::string IntelHex(const std::vector<uint8_t>& image)
{
    std::string text;
    for (std::size_t pos = 0; pos < image.size(); pos += 16) {
        const std::size_t n = std::min<std::size_t>(16, image.size() - pos);
        text += HexRecord(
            0, static_cast<uint16_t>(pos),
            std::vector<uint8_t>(image.begin() + static_cast<long>(pos), image.begin() + static_cast<long>(pos + n)));
    }
    return text + HexRecord(1, 0, {});
}

// The same size and seed give the same bytes again. Bits 16 to 23 are taken because the lowest
// bits of such a generator repeat after a few steps.
inline std::vector<uint8_t> Pattern(std::size_t size, unsigned seed)
{
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

}  // namespace fwldr::test
