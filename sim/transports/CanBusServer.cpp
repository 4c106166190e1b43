#include "CanBusServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "CanBusPacket.h"

namespace qz::sim {

CanBusServer::CanBusServer(std::string socketPath, uint16_t requestId, uint16_t responseId, FrameHandler handler)
    : path_(std::move(socketPath)), requestId_(requestId), responseId_(responseId), handler_(std::move(handler)) {}

CanBusServer::~CanBusServer() { Stop(); }

int CanBusServer::Start() {
  if (listen_ >= 0) return EBUSY;
  sockaddr_un sa {};
  sa.sun_family = AF_UNIX;
  if (path_.empty() || path_.size() >= sizeof sa.sun_path) return ENAMETOOLONG;
  std::memcpy(sa.sun_path, path_.c_str(), path_.size() + 1);
  unlink(path_.c_str());
  listen_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listen_ < 0) return errno;
  // Only this user may connect.
  if (bind(listen_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || chmod(path_.c_str(), 0600) != 0 ||
      listen(listen_, 4) != 0 ||
      pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int err = errno;
    Stop();
    return err;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return 0;
}

void CanBusServer::Stop() {
  stop_ = true;
  if (wake_[1] >= 0) {
    const char c = 0;
    [[maybe_unused]] auto r = write(wake_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&listen_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (!path_.empty()) unlink(path_.c_str());
}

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
  while (!stop_) {
    std::vector<pollfd> pfds;
    pfds.push_back({wake_[0], POLLIN, 0});
    pfds.push_back({listen_, POLLIN, 0});
    for (int fd : clients) pfds.push_back({fd, POLLIN, 0});
    if (poll(pfds.data(), pfds.size(), 200) <= 0) continue;
    if (pfds[0].revents) break;
    if (pfds[1].revents & POLLIN) {
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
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
    requestLengths_.push_back(dlc);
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
