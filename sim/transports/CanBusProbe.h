#pragma once
// A probe node on the simulated CAN bus for tests: sends frames of any kind onto the bus and
// keeps a log of every frame and state packet it hears.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "CanBusPacket.h"

namespace qzsim {

class CanBusProbe {
public:
    CanBusProbe() = default;
    ~CanBusProbe();
    CanBusProbe(const CanBusProbe&) = delete;
    CanBusProbe& operator=(const CanBusProbe&) = delete;

    // Connects to the bus socket and announces the bit rate (0 = any). 0 or an errno value.
    int Connect(const std::string& socketPath, uint32_t bitRate = 0);
    bool Send(const CanBusFrame& frame);
    // A standard data frame.
    bool Send(uint32_t id, std::initializer_list<uint8_t> data, uint8_t kind = kCanKindData);
    // Waits up to timeoutMs for the next frame heard (and logs it).
    std::optional<CanBusFrame> Next(int timeoutMs);
    // Takes in what has arrived without waiting; returns the whole log.
    const std::vector<CanBusFrame>& Log();

private:
    void Take(const uint8_t* p, size_t len);
    int fd_ = -1;
    std::vector<CanBusFrame> log_;
    size_t handedOut_ = 0;
};

}  // namespace qzsim
