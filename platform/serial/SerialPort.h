#pragma once
// Serial ports on termios: exclusive open of a tty path, line settings, DTR, queue counts and
// line-error detection, reads that never wait and writes bounded by a time-out.

#include <cstddef>
#include <cstdint>
#include <string>

#include <termios.h>

namespace qzplatform {

enum class SerialParity { Space, Odd, Mark, Even, None };
enum class SerialStopBits { One, Two };

struct SerialLine {
    uint32_t baud = 9600;
    uint8_t dataBits = 8;  // 5 to 8
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    bool dsrDtrHandshake = false;  // not available on Linux ttys: accepted, has no effect
    bool ctsRtsHandshake = false;
};

struct SerialStatus {
    uint32_t inQueue = 0;    // bytes waiting to be read
    uint32_t outQueue = 0;   // bytes not yet sent
    bool lineError = false;  // framing, parity, overrun or break since the last status
};

// Device path of the port COMn (n = 1 to 4). The setting made with SetComPortPath wins, then the
// environment variable QZ_COMn, then the default /dev/ttyS(n-1). Empty for other numbers.
std::string ComPortPath(int port);
// Sets the path of COMn; an empty path returns to the environment or the default.
void SetComPortPath(int port, const std::string& path);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the tty for reading and writing, for this process alone (an advisory lock that every
    // user of this layer takes, plus the terminal's exclusive mode except on a pseudo-terminal,
    // where that mode would outlive a killed user). Saves the terminal settings to restore them
    // at Close. 0 or an errno value (EBUSY when another user holds the port).
    int Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Raw mode with the given line settings. 0, EINVAL for a rate or size the tty cannot take,
    // or the errno of the system call. A pseudo-terminal silently keeps no parity: accepted,
    // also when the pty already holds the line apart from the parity.
    int SetLine(const SerialLine& line);
    // Write time-out per byte in milliseconds; a write of n bytes may take n times this.
    void SetWriteTimeoutPerByte(uint32_t ms) { writeTimeoutPerByteMs_ = ms; }
    uint32_t WriteTimeoutPerByte() const { return writeTimeoutPerByteMs_; }
    // Raises or drops DTR; a tty without modem lines (a pseudo-terminal) counts as done.
    int SetDtr(bool on);
    // Discards both queues.
    int Purge();
    // Queue counts and whether line errors occurred since the last call (which clears them).
    int Status(SerialStatus& status);
    // Reads at most n queued bytes without waiting. Number read (0 when nothing is queued) or
    // -errno.
    long Read(void* buf, size_t n);
    // Writes n bytes, waiting for room at most n times the per-byte time-out. Number written
    // (fewer than n after the time-out) or -errno when nothing could be written.
    long Write(const void* buf, size_t n);
    // Restores the settings found at Open and releases the port. 0 or EBADF when not open.
    int Close();

private:
    bool ReadLineErrorCount(uint64_t& count) const;

    int fd_ = -1;
    bool pty_ = false;  // the port is a pseudo-terminal
    bool savedValid_ = false;
    struct termios saved_ {};  // as found at Open
    uint32_t writeTimeoutPerByteMs_ = 1000;
    bool countersKnown_ = false;
    uint64_t lineErrorCount_ = 0;
};

}  // namespace qzplatform
