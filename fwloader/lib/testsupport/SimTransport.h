// Test support for the transports that reach the simulated boot loader through a real
// mechanism (a pty, ICMP in a private network, the simulated CAN bus): the simulator's boot
// loader behind a lock, as its transports call it from their own threads, and Intel HEX text of
// an image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LockedBootLoader.h"

namespace fwltest {

using qzsim::LockedBootLoader;

// Intel HEX text of an image at a linear address: data records of 32 bytes, extended linear
// address records where the upper 16 bits change, the end record.
inline std::string HexText(const std::vector<uint8_t>& image, uint32_t address)
{
    std::string out;
    auto record = [&out](uint8_t type, uint16_t offset, const uint8_t* data, size_t n) {
        char buf[16];
        unsigned sum = static_cast<unsigned>(n) + (offset >> 8) + (offset & 0xFF) + type;
        std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(n), offset, type);
        out += buf;
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", data[i]);
            out += buf;
            sum += data[i];
        }
        std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += buf;
    };
    uint32_t upper = 0xFFFFFFFF;
    size_t pos = 0;
    while (pos < image.size()) {
        const uint32_t at = address + static_cast<uint32_t>(pos);
        if ((at >> 16) != upper) {
            upper = at >> 16;
            const uint8_t ext[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper & 0xFF)};
            record(4, 0, ext, 2);
        }
        size_t n = std::min<size_t>(32, image.size() - pos);
        n = std::min<size_t>(n, 0x10000 - (at & 0xFFFF));
        record(0, static_cast<uint16_t>(at & 0xFFFF), image.data() + pos, n);
        pos += n;
    }
    record(1, 0, nullptr, 0);
    return out;
}

}  // namespace fwltest
