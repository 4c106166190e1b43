#pragma once
// The adapters behind the USB CAN stand-in: the simulated bus and a SocketCAN interface.

#include <cstdint>
#include <memory>

#include "UsbCan.h"

namespace qzplatform::usbcan {

// A read of an empty receive queue waits up to this long for a frame (or for a change of the
// controller's state), so that a caller that asks again and again need not spin.
constexpr int kReadWaitMs = 5;

class Backend {
public:
    virtual ~Backend() = default;
    // One frame of the receive queue; waits (kReadWaitMs at most) while the queue is empty.
    virtual uint32_t Read(UsbCanFrame& frame) = 0;
    virtual uint32_t Write(const UsbCanFrame& frame) = 0;
    virtual uint32_t Status() = 0;
};

// Bit rate in bit/s of a bus-timing word for a 16 MHz controller clock.
uint32_t BitRateOfTiming(uint16_t timing);

// Opens the adapter; null when it cannot be opened.
std::unique_ptr<Backend> OpenSimulatedBus(const char* socketPath, uint32_t bitRate);
std::unique_ptr<Backend> OpenSocketCan(const char* interfaceName);

}  // namespace qzplatform::usbcan
