#pragma once
// Speaking to a simulated device with raw messages, for the simulator's own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DeviceModel.h"

namespace qzsim::test {

// One output report: length byte 63, sequence 0, start mark, command, payload length, payload.
inline std::vector<uint8_t> Request(uint8_t command, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> r(64, 0);
    r[0] = 63;
    r[2] = 0xBB;
    r[3] = command;
    r[4] = uint8_t(payload.size());
    if (!payload.empty()) std::memcpy(r.data() + 5, payload.data(), std::min<size_t>(payload.size(), 59));
    return r;
}

// The 63 message bytes of the single answer (zero behind its length).
inline std::vector<uint8_t> Ask(DeviceModel& m, uint8_t command, std::vector<uint8_t> payload)
{
    auto req = Request(command, std::move(payload));
    auto out = m.HandleReport(req.data(), req.size(), nullptr);
    EXPECT_EQ(out.size(), 1u);
    std::vector<uint8_t> msg(63, 0);
    if (out.empty()) return msg;
    const uint8_t n = out[0].report[0];
    std::memcpy(msg.data(), out[0].report.data() + 1, std::min<size_t>(n, 63));
    return msg;
}

}  // namespace qzsim::test
