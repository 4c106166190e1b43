#pragma once
// A raw IPv4 socket for ICMP (needs root or CAP_NET_RAW). Sends ICMP messages (the system adds
// the IP header) and receives whole IPv4 datagrams, IP header included.

#include <cstddef>
#include <cstdint>

namespace qzplatform {

class IcmpSocket {
public:
    IcmpSocket() = default;
    ~IcmpSocket();
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    // 0 or an errno value (EPERM without the right to raw sockets).
    int Open();
    bool IsOpen() const { return fd_ >= 0; }
    int SetReceiveTimeout(uint32_t ms);
    int SetSendTimeout(uint32_t ms);
    // Takes only datagrams addressed to this IPv4 address (network order) and sends from it.
    int Bind(uint32_t addressNet);
    // Sends an ICMP message to an IPv4 address (network order). Bytes sent, or -errno
    // (-ETIMEDOUT when the send time-out passed).
    long SendTo(const void* message, size_t length, uint32_t addressNet);
    // Receives one datagram (IP header included) and its sender (network order). Bytes received,
    // or -errno (-ETIMEDOUT when the receive time-out passed without a datagram).
    long ReceiveFrom(void* buffer, size_t size, uint32_t& senderNet);
    void Close();

private:
    int fd_ = -1;
};

// The address of a dotted IPv4 text, in network order, as the classic inet_addr gives it
// (0xFFFFFFFF, the broadcast address, for a text it cannot read).
uint32_t Ipv4AddressOf(const char* text);

}  // namespace qzplatform
