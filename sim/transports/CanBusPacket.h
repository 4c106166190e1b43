#pragma once
// The packets of the simulated CAN bus: one packet of a Unix SOCK_SEQPACKET socket each. Every
// node (an adapter library's backend, the dongle driver's stand-in, a test's probe) connects to
// the bus socket; the device's boot loader is a node inside the bus. Little-endian throughout.
//
//   frame      node <-> bus  type 1, kind (bit 0 remote, bit 1 extended identifier),
//                            identifier (4 bytes), length field (1 byte, 0 to 15 as a
//                            controller's 4-bit field holds), 15 data bytes (only the first
//                            min(length, 8) travel on a real bus)
//   bit rate   node  -> bus  type 2, bit rate in bit/s (4 bytes); 0 = fits any bus. A node is
//                            on the bus from this announcement on.
//   state      bus  -> node  type 3, fault bits of the node's controller (4 bytes, CanNodeFault);
//                            the answer to the announcement, and sent again when they change

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qzsim {

// The simulated bus's socket: the environment variable that names it.
constexpr const char* kCanBusSocketVariable = "QZ_DEVSIM_CAN";

constexpr size_t kCanBusDataBytes = 15;
constexpr size_t kCanBusPacketSize = 22;  // a frame packet
constexpr size_t kCanBusWordPacketSize = 5;

enum CanPacketType : uint8_t { kCanPacketFrame = 1, kCanPacketBitRate = 2, kCanPacketState = 3 };
enum CanFrameKind : uint8_t { kCanKindData = 0, kCanKindRemote = 1, kCanKindExtended = 2 };
// Faults the bus can put a node's controller into.
enum CanNodeFault : uint32_t {
    kCanNodeBusOff = 1,        // the controller left the bus: no frame in or out
    kCanNodeReadsFail = 2,     // reading a received frame fails, though frames wait
    kCanNodeSendsRefused = 4,  // every send meets a full send queue
};

struct CanBusFrame {
    uint8_t kind = kCanKindData;
    uint32_t id = 0;
    uint8_t length = 0;  // the length field, 0 to 15
    uint8_t data[kCanBusDataBytes] = {};

    bool IsStandardData() const { return kind == kCanKindData; }
};

inline void PutWord(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void EncodeFrame(const CanBusFrame& f, uint8_t (&p)[kCanBusPacketSize])
{
    p[0] = kCanPacketFrame;
    p[1] = f.kind;
    PutWord(p + 2, f.id);
    p[6] = static_cast<uint8_t>(f.length & 0x0F);
    std::memcpy(p + 7, f.data, kCanBusDataBytes);
}

inline std::optional<CanBusFrame> DecodeFrame(const uint8_t* p, size_t len)
{
    if (len != kCanBusPacketSize || p[0] != kCanPacketFrame) return std::nullopt;
    CanBusFrame f;
    f.kind = p[1];
    f.id = GetWord(p + 2);
    f.length = static_cast<uint8_t>(p[6] & 0x0F);
    std::memcpy(f.data, p + 7, kCanBusDataBytes);
    return f;
}

inline void EncodeWordPacket(uint8_t type, uint32_t value, uint8_t (&p)[kCanBusWordPacketSize])
{
    p[0] = type;
    PutWord(p + 1, value);
}

// The value of a bit-rate or state packet of the given type.
inline std::optional<uint32_t> DecodeWordPacket(uint8_t type, const uint8_t* p, size_t len)
{
    if (len != kCanBusWordPacketSize || p[0] != type) return std::nullopt;
    return GetWord(p + 1);
}

// Takes every packet waiting on a node's bus socket without blocking: each frame to onFrame, each
// state packet's fault bits to onState.
template <class OnFrame, class OnState>
void DrainCanBus(int fd, OnFrame&& onFrame, OnState&& onState)
{
    uint8_t p[64];
    for (;;) {
        const ssize_t n = recv(fd, p, sizeof p, MSG_DONTWAIT);
        if (n <= 0) return;
        if (auto f = DecodeFrame(p, static_cast<size_t>(n)))
            onFrame(*f);
        else if (auto state = DecodeWordPacket(kCanPacketState, p, static_cast<size_t>(n)))
            onState(*state);
    }
}

// Connects a node to the bus socket at path and announces its bit rate (0 = any). The connected
// socket, or -errno. The bus answers the announcement with a state packet.
inline int ConnectCanBus(const std::string& path, uint32_t bitRate)
{
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof sa.sun_path) return -ENAMETOOLONG;
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    uint8_t hello[kCanBusWordPacketSize];
    EncodeWordPacket(kCanPacketBitRate, bitRate, hello);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        send(fd, hello, sizeof hello, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof hello)) {
        const int err = errno;
        close(fd);
        return -err;
    }
    return fd;
}

// Waits (2 s at most) for the bus's answer to a node's announcement on its fresh socket: the fault
// bits the node starts with, or nullopt when none came. A register model takes them in before its
// controller does anything on the bus, so that a fault from the start never races its first frame.
inline std::optional<uint32_t> AwaitCanBusWelcome(int fd)
{
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 2000) <= 0) return std::nullopt;
    uint8_t p[64];
    const ssize_t n = recv(fd, p, sizeof p, MSG_DONTWAIT);
    return n > 0 ? DecodeWordPacket(kCanPacketState, p, static_cast<size_t>(n)) : std::nullopt;
}

}  // namespace qzsim
