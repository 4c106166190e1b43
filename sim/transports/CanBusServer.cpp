#include "CanBusServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CanBusPacket.h"
#include "RecordLimit.h"

namespace qz::sim {

CanBusServer::CanBusServer(std::string socketPath, uint16_t requestId, uint16_t responseId, FrameHandler handler)
    : path_(std::move(socketPath)),
      requestId_(requestId),
      responseId_(responseId),
      handler_(std::move(handler)),
      server_(path_) {}

CanBusServer::~CanBusServer() { Stop(); }

int CanBusServer::Start() { return server_.Start(SOCK_SEQPACKET, [this] { Run(); }); }

void CanBusServer::Stop() { server_.Stop(); }

void CanBusServer::InjectFault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

std::vector<size_t> CanBusServer::RequestLengths() const {
  std::lock_guard lock(mutex_);
  return requestLengths_;
}

void CanBusServer::Run() {
  std::vector<int> clients;
  while (!server_.Stopping()) {
    std::vector<pollfd> pfds;
    pfds.push_back({server_.WakeFd(), POLLIN, 0});
    pfds.push_back({server_.ListenFd(), POLLIN, 0});
    for (int fd : clients) pfds.push_back({fd, POLLIN, 0});
    if (poll(pfds.data(), pfds.size(), 200) <= 0) continue;
    if (pfds[0].revents) break;
    if (pfds[1].revents & POLLIN) {
      const int fd = accept4(server_.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) clients.push_back(fd);
    }
    for (size_t i = 2; i < pfds.size(); ++i) {
      if (!pfds[i].revents) continue;
      uint8_t p[64];
      const ssize_t n = recv(pfds[i].fd, p, sizeof p, 0);
      if (n <= 0) {
        close(pfds[i].fd);
        clients.erase(std::find(clients.begin(), clients.end(), pfds[i].fd));
        continue;
      }
      OnPacket(pfds[i].fd, p, static_cast<size_t>(n));
    }
  }
  for (int fd : clients) close(fd);
}

void CanBusServer::OnPacket(int fd, const uint8_t* p, size_t len) {
  if (len != kCanBusPacketSize) return;
  ++messages_;
  const uint16_t id = static_cast<uint16_t>(p[0] | (p[1] << 8));
  if (id != requestId_) return;
  const size_t dlc = std::min<size_t>(p[2], 8);
  {
    std::lock_guard lock(mutex_);
    qzsim::AppendBounded(requestLengths_, dlc, 100000);  // bounded: a simulator may serve for days
  }
  Frame answer = handler_ ? handler_(Frame(p + 3, p + 3 + dlc)) : Frame{};
  if (answer.empty()) return;
  Fault fault{};
  bool hasFault = false;
  {
    std::lock_guard lock(mutex_);
    if (!faults_.empty()) {
      fault = faults_.front();
      faults_.pop_front();
      hasFault = true;
    }
  }
  if (hasFault && fault == Fault::NoAnswer) return;
  uint8_t out[kCanBusPacketSize] = {};
  out[0] = static_cast<uint8_t>(responseId_ & 0xFF);
  out[1] = static_cast<uint8_t>(responseId_ >> 8);
  const size_t n = std::min<size_t>(answer.size(), 8);
  out[2] = static_cast<uint8_t>(n);
  std::memcpy(out + 3, answer.data(), n);
  if (hasFault && fault == Fault::LongLengthField) {
    out[2] = 15;
    std::memset(out + 3 + n, 0xEE, kCanBusDataBytes - n);
  }
  send(fd, out, sizeof out, MSG_NOSIGNAL);
}

}  // namespace qz::sim
