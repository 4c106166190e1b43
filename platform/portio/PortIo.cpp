/*
 * Sends single-byte port accesses either to a simulator's socket or to the machine's own ports.
 * Grant checks the range and settles the route once from the environment; model_ remembers it for
 * In, Out and Release. Accesses outside the grant are dropped before either route is taken.
 */
#include "PortIo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QZ_PORTIO_HARDWARE 1
#endif

namespace qzplatform {

namespace {

int ConnectModel(const char* path)
{
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating zero that strcpy writes.
    if (std::strlen(path) >= sizeof sa.sun_path) return -ENAMETOOLONG;
    std::strcpy(sa.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int err = errno;
        close(fd);
        return -err;
    }
    return fd;
}

}  // namespace

int PortIo::Grant(uint16_t base, uint16_t count)
{
    Release();
    // The count is held against the room left above base: 0x3FE leaves 0x3FF - 0x3FE + 1 = 2
    // ports, so a count of 3 is refused.
    if (count == 0 || base < kPortIoLowest || base > kPortIoHighest || count > kPortIoHighest - base + 1) return EINVAL;
    if (const char* path = std::getenv(kPortIoModelVariable); path && *path) {
        const int fd = ConnectModel(path);
        if (fd < 0) return -fd;
        model_ = fd;
    } else {
#ifdef QZ_PORTIO_HARDWARE
        if (ioperm(base, count, 1) != 0) return errno;
#else
        return ENOSYS;
#endif
    }
    // Set only after success, so a failed grant leaves count_ at 0 and nothing granted.
    base_ = base;
    count_ = count;
    return 0;
}

void PortIo::Release()
{
    if (count_ == 0) return;
    if (model_ >= 0) {
        close(model_);
        model_ = -1;
    } else {
#ifdef QZ_PORTIO_HARDWARE
        ioperm(base_, count_, 0);
#endif
    }
    base_ = count_ = 0;
}

uint8_t PortIo::In(uint16_t port)
{
    if (!Inside(port)) return 0;
    if (model_ < 0) {
#ifdef QZ_PORTIO_HARDWARE
        return inb(port);
#else
        return 0;
#endif
    }
    return ModelAccess(kPortIoRead, port, 0);
}

void PortIo::Out(uint16_t port, uint8_t value)
{
    if (!Inside(port)) return;
    if (model_ < 0) {
#ifdef QZ_PORTIO_HARDWARE
        outb(value, port);
#endif
        return;
    }
    // The answer is not used, but waiting for it keeps accesses in order.
    ModelAccess(kPortIoWrite, port, value);
}

uint8_t PortIo::ModelAccess(uint8_t op, uint16_t port, uint8_t value)
{
    // Port 0x301 travels as 0x01, 0x03.
    const uint8_t request[kPortIoPacketSize] = {op, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), value};
    uint8_t answer = 0xFF;
    // MSG_NOSIGNAL turns a vanished model into an error here instead of a SIGPIPE that could end
    // the program.
    if (send(model_, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) return 0xFF;
    ssize_t n;
    do n = recv(model_, &answer, 1, 0);
    while (n < 0 && errno == EINTR);
    // A closed connection (0) and an error (-1) both read as 0xFF.
    return n == 1 ? answer : 0xFF;
}

}  // namespace qzplatform
