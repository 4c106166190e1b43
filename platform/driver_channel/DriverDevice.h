#pragma once
// A device of a driver service, reached through the driver manager: "OPEN <name>" on the
// manager's socket succeeds only while the service runs, and the connection then carries
// device-control calls, one at a time.
//
// After the manager's "OK" line, each call is a binary record, little-endian:
//   request  control code (4), input length (4), output length (4), the input bytes
//   reply    result (4), length of the output returned (4, at most the output length), output
// A result of 0 is success. Any other result is a failure: with bit 29 set a code of the driver
// itself, else a system error number.

#include <cstdint>
#include <string>

#include "DriverChannel.h"

namespace qzplatform {

// Bit 29 of a failure code: the code is the driver's own, not a system error number.
constexpr uint32_t kDriverCodeBit = 0x20000000;
// The largest input and output of one call.
constexpr uint32_t kMaxControlInput = 4096;
constexpr uint32_t kMaxControlOutput = 1u << 20;

class DriverDevice {
public:
    DriverDevice() = default;
    ~DriverDevice();
    DriverDevice(const DriverDevice&) = delete;
    DriverDevice& operator=(const DriverDevice&) = delete;

    // Opens the device of that name. 0, or an errno value: ENOENT when no running service offers
    // it, EACCES when the driver refuses the open, else why the manager could not be reached.
    int Open(const std::string& name, const std::string& socketPath = DefaultDriverSocketPath());
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // One device-control call. 0 with the output filled (returned: its length), or the failure
    // code; a broken connection is closed and reported by its errno value.
    uint32_t Control(uint32_t code, const void* input, uint32_t inputLength, void* output, uint32_t outputLength,
                     uint32_t* returned = nullptr);

private:
    bool SendAll(const void* data, size_t length);
    // Receives at least least and at most most bytes (got: how many); false with errno set when the
    // connection failed or the driver did not answer in time.
    bool ReceiveAtLeast(void* data, size_t least, size_t most, size_t& got);
    bool ReceiveAll(void* data, size_t length);

    int fd_ = -1;
};

}  // namespace qzplatform
