#pragma once
// One CAN message on the simulated bus between the test adapter library and the simulator:
// a packet of a Unix SOCK_SEQPACKET socket. Layout: identifier (2 bytes, low first), length
// field (1 byte, 0 to 15 as a controller's 4-bit field can hold), 15 data bytes (only the first
// min(length, 8) carry data on a real bus; the rest are whatever the sender put there).

#include <cstddef>
#include <cstdint>

namespace qz::sim {

constexpr size_t kCanBusPacketSize = 18;
constexpr size_t kCanBusDataBytes = 15;

// The simulated bus's socket: the environment variable that names it.
constexpr const char* kCanBusSocketVariable = "QZ_DEVSIM_CAN";

}  // namespace qz::sim
