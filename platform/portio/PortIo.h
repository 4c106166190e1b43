#pragma once
// Processor port I/O for the adapter libraries that drive their CAN controller themselves: a
// grant of a port range, then single-byte reads and writes inside it. When QZ_PORTIO_MODEL names
// a socket, the ports are the simulator's register-level models there (one packet per access);
// otherwise they are the machine's own, through ioperm (x86 only, root). Only ports 0x100 to
// 0x3FF are ever granted: below lie the mainboard's own devices (DMA, interrupt and timer chips).
// Before a grant, and outside the granted range, no port is touched: reads give 0.

#include <cstdint>

namespace qzplatform {

// The environment variable that names the port model's socket.
constexpr const char* kPortIoModelVariable = "QZ_PORTIO_MODEL";
constexpr uint16_t kPortIoLowest = 0x100;
constexpr uint16_t kPortIoHighest = 0x3FF;

// One access as it travels to the port model: a request packet, answered with one byte (the value
// read, or the value written once the model has taken it).
enum PortIoOp : uint8_t { kPortIoRead = 1, kPortIoWrite = 2 };
constexpr unsigned kPortIoPacketSize = 4;  // op, port (little-endian), value

class PortIo {
public:
    PortIo() = default;
    ~PortIo() { Release(); }
    PortIo(const PortIo&) = delete;
    PortIo& operator=(const PortIo&) = delete;

    // Grants the count ports from base (an earlier grant is released first). 0, or an errno value:
    // EINVAL for a range outside 0x100 to 0x3FF, ENOSYS off x86, EPERM without the right, or the
    // model socket's connect error.
    int Grant(uint16_t base, uint16_t count);
    void Release();
    bool Granted() const { return count_ != 0; }

    // A port outside the grant reads 0 and is not written. A model that went away reads 0xFF, as
    // a port with nothing behind it.
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);

private:
    // One access to the model, answered (a write with its value): in order with everything else.
    uint8_t ModelAccess(uint8_t op, uint16_t port, uint8_t value);
    bool Inside(uint16_t port) const { return count_ != 0 && port >= base_ && port - base_ < count_; }

    uint16_t base_ = 0;
    uint16_t count_ = 0;
    int model_ = -1;  // connected model socket; -1 = the machine's own ports
};

}  // namespace qzplatform
