// The device simulator's HID socket: one SOCK_SEQPACKET packet per report (report data
// without the report-id byte), greeted by a hello packet that describes the interface.
#include "HidSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ByteOrder.h"

namespace qzplatform {

// Builds 18 fixed bytes, the magic and five 16-bit fields, followed by two bytes per unit of the
// product string.
std::vector<uint8_t> EncodeDevsimHello(const HidInterfaceInfo& info)
{
    std::vector<uint8_t> out(std::begin(kDevsimMagic), std::end(kDevsimMagic));
    auto put16 = [&out](uint16_t v) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t(v >> 8));
    };
    put16(info.usagePage);
    put16(info.usage);
    put16(info.inputReportLength);
    put16(info.outputReportLength);
    // The cap bounds the packet at 18 + 2 * 255 = 528 bytes, which fits the 600-byte buffer that
    // ConnectDevsim receives into.
    const size_t units = std::min<size_t>(info.productString.size(), 255);
    put16(uint16_t(units));
    for (size_t k = 0; k < units; ++k) put16(uint16_t(info.productString[k]));
    return out;
}

// Checks the fixed part before reading any field. A wrong total length is found only after the
// first fields are stored, so info may be partly changed when this returns false.
bool DecodeDevsimHello(const uint8_t* data, size_t size, HidInterfaceInfo& info)
{
    if (size < sizeof kDevsimMagic + 10 || std::memcmp(data, kDevsimMagic, sizeof kDevsimMagic) != 0) return false;
    const uint8_t* p = data + sizeof kDevsimMagic;
    info.usagePage = GetU16(p);
    info.usage = GetU16(p + 2);
    info.inputReportLength = GetU16(p + 4);
    info.outputReportLength = GetU16(p + 6);
    const size_t units = GetU16(p + 8);
    // The size must match exactly: a string of 5 units needs 8 + 10 + 10 = 28 bytes, and both a
    // shorter and a longer packet are refused.
    if (size != sizeof kDevsimMagic + 10 + 2 * units) return false;
    info.productString.clear();
    for (size_t k = 0; k < units; ++k) info.productString.push_back(char16_t(GetU16(p + 10 + 2 * k)));
    return true;
}

namespace detail {

namespace {

constexpr int kHelloTimeoutMs = 2000;

// These errors all mean that the other end is no longer there; callers fold them into ENODEV so
// that a vanished simulator looks like an unplugged device.
bool IsGoneErrno(int e)
{
    return e == EPIPE || e == ECONNRESET || e == ENOTCONN || e == ECONNREFUSED || e == ENOENT || e == ENODEV ||
           e == ESHUTDOWN;
}

// Connects and takes the hello packet. -1 with *osError on failure (ENODEV: nothing serves there).
int ConnectDevsim(const std::string& socketPath, HidInterfaceInfo& info, int* osError)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that fills sun_path exactly is refused as well, because the copy below includes the
    // terminating zero.
    if (socketPath.size() >= sizeof addr.sun_path) {
        *osError = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *osError = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved before close(), which may change errno.
        const int e = errno;
        ::close(fd);
        *osError = IsGoneErrno(e) ? ENODEV : e;
        return -1;
    }
    // The wait is bounded so that a peer which accepts but sends nothing cannot hang enumeration.
    // A signal restarts it with the full time-out.
    pollfd pfd{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&pfd, 1, kHelloTimeoutMs);
    } while (r < 0 && errno == EINTR);
    uint8_t hello[600];
    ssize_t n = -1;
    if (r > 0) n = ::recv(fd, hello, sizeof hello, 0);
    if (n <= 0 || !DecodeDevsimHello(hello, size_t(n), info)) {
        ::close(fd);
        *osError = ENODEV;  // a simulator that is unplugged closes at once
        return -1;
    }
    // The hello does not carry the path. With the prefix added, OpenHidDevice can later route this
    // path back to the simulator.
    info.path = std::string(kDevsimPrefix) + socketPath;
    return fd;
}

// Owns the connected socket and an eventfd used to wake a blocked Read. The hello has been taken
// off the socket before construction, so the first packet received here is a report.
class DevsimDevice final : public HidDevice {
public:
    DevsimDevice(int fd, HidAccess access) : fd_(fd)
    {
        // If no eventfd can be made, wake_ stays negative and Read polls the socket alone.
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // A write-only handle takes no input reports: the simulator then stops sending them here.
        if (access == HidAccess::Write) ::shutdown(fd_, SHUT_RD);
    }
    ~DevsimDevice() override
    {
        ::close(fd_);
        if (wake_ >= 0) ::close(wake_);
    }

    int Write(const uint8_t* data, size_t size, int* osError) override
    {
        *osError = 0;
        // Keeps size - 1 below from wrapping around.
        if (size == 0) return 0;
        // The id byte is left out, as the packets do not carry it. MSG_NOSIGNAL turns a closed
        // peer into an EPIPE error instead of a signal that would end the process.
        const ssize_t n = ::send(fd_, data + 1, size - 1, MSG_NOSIGNAL);
        if (n < 0) {
            const int e = errno;
            *osError = IsGoneErrno(e) ? ENODEV : e;
            return -1;
        }
        // Counts the id byte again: a report of 65 bytes sends 64 and returns 65, so the caller
        // can compare with size.
        return int(n) + 1;
    }

    HidReadResult Read(uint8_t* buffer, size_t size, int timeoutMs, size_t* received, int* osError) override
    {
        *received = 0;
        *osError = 0;
        if (interrupted_.load()) return HidReadResult::Interrupted;
        // Both descriptors are watched at once, so no slicing is needed: a report or an
        // Interrupt() ends the wait directly.
        pollfd pfd[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r;
        do {
            r = ::poll(pfd, wake_ >= 0 ? 2 : 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            *osError = errno;
            return HidReadResult::Error;
        }
        // Looked at again because poll may have returned through wake_. An interruption takes
        // precedence over a report that is already waiting.
        if (interrupted_.load()) return HidReadResult::Interrupted;
        if (r == 0) return HidReadResult::Timeout;
        if (size == 0) return HidReadResult::Error;
        uint8_t packet[4096];
        // Non-blocking, so that the call cannot outlast the time-out if the socket turns out to
        // have nothing to read; that case returns Timeout below.
        const ssize_t n = ::recv(fd_, packet, sizeof packet, MSG_DONTWAIT);
        // End of the stream: the simulator closed the connection, which stands for unplugging.
        if (n == 0) {
            *osError = ENODEV;
            return HidReadResult::Lost;
        }
        if (n < 0) {
            const int e = errno;
            if (e == EAGAIN || e == EWOULDBLOCK) return HidReadResult::Timeout;
            *osError = IsGoneErrno(e) ? ENODEV : e;
            return IsGoneErrno(e) ? HidReadResult::Lost : HidReadResult::Error;
        }
        buffer[0] = 0;
        // A packet longer than the buffer is cut to fit, and the rest is lost, because one recv
        // takes the whole packet.
        const size_t take = std::min(size - 1, size_t(n));
        std::memcpy(buffer + 1, packet, take);
        *received = take + 1;
        return HidReadResult::Report;
    }

    void Interrupt() override
    {
        // Set before the eventfd is written, so that a Read woken by it finds the flag already
        // true.
        interrupted_.store(true);
        if (wake_ >= 0) {
            // The counter is never read back, so wake_ stays readable after this.
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t w = ::write(wake_, &one, sizeof one);
        }
    }

private:
    int fd_;
    int wake_ = -1;
    std::atomic<bool> interrupted_{false};
};

}  // namespace

// Splits the variable at each colon and drops empty pieces: "a::b" gives "a" and "b". Order and
// duplicates are kept.
std::vector<std::string> DevsimSocketPaths()
{
    std::vector<std::string> out;
    const char* env = std::getenv("QZ_DEVSIM");
    if (!env) return out;
    std::string all = env;
    size_t start = 0;
    // start may equal the length after a trailing colon; the piece is then empty and the loop
    // ends.
    while (start <= all.size()) {
        const size_t end = all.find(':', start);
        std::string one = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!one.empty()) out.push_back(one);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::vector<HidInterfaceInfo> EnumerateDevsim()
{
    std::vector<HidInterfaceInfo> out;
    for (const std::string& socketPath : DevsimSocketPaths()) {
        HidInterfaceInfo info;
        int err = 0;
        const int fd = ConnectDevsim(socketPath, info, &err);
        // A socket that nobody serves is left out of the list, as an unplugged device would be.
        if (fd < 0) continue;
        ::close(fd);
        out.push_back(std::move(info));
    }
    return out;
}

// Fetches a fresh hello over a short connection of its own. product is left as it was when
// connecting fails.
bool ReadDevsimProductString(const std::string& socketPath, std::u16string& product)
{
    HidInterfaceInfo info;
    int err = 0;
    const int fd = ConnectDevsim(socketPath, info, &err);
    if (fd < 0) return false;
    ::close(fd);
    product = info.productString;
    return !product.empty();
}

std::unique_ptr<HidDevice> OpenDevsim(const std::string& socketPath, HidAccess access, int* osError)
{
    HidInterfaceInfo info;
    const int fd = ConnectDevsim(socketPath, info, osError);
    if (fd < 0) return nullptr;
    // From here the device object owns the descriptor and closes it.
    return std::make_unique<DevsimDevice>(fd, access);
}

}  // namespace detail
}  // namespace qzplatform
