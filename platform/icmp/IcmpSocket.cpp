/*
 * Wraps one raw ICMP descriptor and turns errno into return values: setup calls give 0 or a
 * positive errno, transfers give a byte count or a negative one. Open has to come first, as the
 * other operations answer EBADF without a descriptor. A time-out that passes shows up as EAGAIN in
 * the blocking calls and is returned as -ETIMEDOUT.
 */
#include "IcmpSocket.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace qzplatform {

namespace {

int SetTimeout(int fd, int option, uint32_t ms)
{
    // Splits the time so that tv_usec stays below one million: 1500 ms becomes 1 s and 500000 us.
    // Zero means no time-out to the kernel.
    struct timeval tv {};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0 ? 0 : errno;
}

sockaddr_in AddressOf(uint32_t addressNet)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = 0;
    sa.sin_addr.s_addr = addressNet;
    return sa;
}

}  // namespace

IcmpSocket::~IcmpSocket() { Close(); }

int IcmpSocket::Open()
{
    // Opening again drops the earlier descriptor, and its time-outs and bound address with it.
    Close();
    fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    return fd_ < 0 ? errno : 0;
}

int IcmpSocket::SetReceiveTimeout(uint32_t ms) { return fd_ < 0 ? EBADF : SetTimeout(fd_, SO_RCVTIMEO, ms); }

int IcmpSocket::SetSendTimeout(uint32_t ms) { return fd_ < 0 ? EBADF : SetTimeout(fd_, SO_SNDTIMEO, ms); }

int IcmpSocket::Bind(uint32_t addressNet)
{
    if (fd_ < 0) return EBADF;
    const sockaddr_in sa = AddressOf(addressNet);
    return bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

long IcmpSocket::SendTo(const void* message, size_t length, uint32_t addressNet)
{
    if (fd_ < 0) return -EBADF;
    const sockaddr_in sa = AddressOf(addressNet);
    for (;;) {
        const ssize_t n = sendto(fd_, message, length, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (n >= 0) return static_cast<long>(n);
        // A signal cut the call short before anything was sent, so it starts over with the full
        // time-out.
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -ETIMEDOUT : -errno;
    }
}

long IcmpSocket::ReceiveFrom(void* buffer, size_t size, uint32_t& senderNet)
{
    // Cleared first, so a failed receive leaves no earlier sender behind.
    senderNet = 0;
    if (fd_ < 0) return -EBADF;
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd_, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n >= 0) {
            senderNet = from.sin_addr.s_addr;
            return static_cast<long>(n);
        }
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -ETIMEDOUT : -errno;
    }
}

void IcmpSocket::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

uint32_t Ipv4AddressOf(const char* text)
{
    if (!text) return INADDR_NONE;
    return inet_addr(text);
}

}  // namespace qzplatform
