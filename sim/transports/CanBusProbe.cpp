/*
 * Sends frames onto the simulated bus and keeps the frames it hears in one growing log, from which
 * a read position hands out each frame once. Both Log and Next fill that log through Take, so a
 * call of Log does not make Next miss a frame. Connect has to succeed before anything can be sent
 * or heard.
 */
#include "CanBusProbe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qzsim {

CanBusProbe::~CanBusProbe()
{
    if (fd_ >= 0) close(fd_);
}

int CanBusProbe::Connect(const std::string& socketPath, uint32_t bitRate)
{
    fd_ = ConnectCanBus(socketPath, bitRate);
    if (fd_ < 0) {
        const int err = -fd_;
        fd_ = -1;
        return err;
    }
    // On the bus once the bus has answered with the node's state.
    pollfd pfd{fd_, POLLIN, 0};
    uint8_t answer[64];
    if (poll(&pfd, 1, 5000) <= 0) return ETIMEDOUT;
    const ssize_t n = recv(fd_, answer, sizeof answer, 0);
    // An end of the connection gives EPROTO, as does a first packet that is not a state packet.
    return n > 0 && DecodeWordPacket(kCanPacketState, answer, static_cast<size_t>(n)) ? 0 : EPROTO;
}

bool CanBusProbe::Send(const CanBusFrame& frame)
{
    uint8_t p[kCanBusPacketSize];
    EncodeFrame(frame, p);
    return fd_ >= 0 && send(fd_, p, sizeof p, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof p);
}

bool CanBusProbe::Send(uint32_t id, std::initializer_list<uint8_t> data, uint8_t kind)
{
    CanBusFrame f;
    f.kind = kind;
    f.id = id;
    f.length = static_cast<uint8_t>(data.size());
    if (data.size() > 0) std::memcpy(f.data, data.begin(), std::min(data.size(), kCanBusDataBytes));
    return Send(f);
}

void CanBusProbe::Take(const uint8_t* p, size_t len)
{
    if (auto f = DecodeFrame(p, len)) log_.push_back(*f);
}

std::optional<CanBusFrame> CanBusProbe::Next(int timeoutMs)
{
    // Log empties the socket first, so frames that have already arrived come out in order and
    // without a wait.
    if (handedOut_ < Log().size()) return log_[handedOut_++];
    pollfd pfd{fd_, POLLIN, 0};
    while (fd_ >= 0 && poll(&pfd, 1, timeoutMs) > 0) {
        uint8_t p[64];
        const ssize_t n = recv(fd_, p, sizeof p, 0);
        if (n <= 0) break;
        Take(p, static_cast<size_t>(n));
        if (handedOut_ < log_.size()) return log_[handedOut_++];
    }
    return std::nullopt;
}

const std::vector<CanBusFrame>& CanBusProbe::Log()
{
    uint8_t p[64];
    ssize_t n;
    while (fd_ >= 0 && (n = recv(fd_, p, sizeof p, MSG_DONTWAIT)) > 0) Take(p, static_cast<size_t>(n));
    return log_;
}

}  // namespace qzsim
