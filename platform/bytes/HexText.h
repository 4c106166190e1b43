#pragma once
// Bytes as readable hexadecimal text ("23 FC 30 00"), for messages and test expectations that
// show frames and memory as a person reads them in a trace.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qzplatform {

inline std::string HexText(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

}  // namespace qzplatform
