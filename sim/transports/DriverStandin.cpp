#include "DriverStandin.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qz::sim {

DriverStandin::DriverStandin(std::string socketPath) : path_(std::move(socketPath)), server_(path_) {}

DriverStandin::~DriverStandin() { Stop(); }

void DriverStandin::AddService(const std::string& name, bool running, bool startFails) {
  std::lock_guard lock(mutex_);
  services_[name] = Service{running, startFails, 0, 0};
}

bool DriverStandin::IsRunning(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = services_.find(name);
  return it != services_.end() && it->second.running;
}

int DriverStandin::Starts(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = services_.find(name);
  return it == services_.end() ? 0 : it->second.starts;
}

int DriverStandin::Stops(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = services_.find(name);
  return it == services_.end() ? 0 : it->second.stops;
}

int DriverStandin::Start() { return server_.Start(SOCK_STREAM, [this] { Run(); }); }

void DriverStandin::Stop() { server_.Stop(); }

std::string DriverStandin::Answer(const std::string& request) {
  const auto space = request.find(' ');
  if (space == std::string::npos) return "ERR FAILED";
  const std::string verb = request.substr(0, space);
  const std::string name = request.substr(space + 1);
  std::lock_guard lock(mutex_);
  auto it = services_.find(name);
  if (it == services_.end()) return "ERR NOSERVICE";
  Service& s = it->second;
  if (verb == "QUERY") return s.running ? "RUNNING" : "STOPPED";
  if (verb == "START") {
    ++s.starts;
    if (s.running) return "RUNNING";
    if (s.startFails) return "ERR FAILED";
    s.running = true;
    return "OK";
  }
  if (verb == "STOP") {
    ++s.stops;
    if (!s.running) return "ERR FAILED";
    s.running = false;
    return "OK";
  }
  return "ERR FAILED";  // the manager offers nothing else
}

void DriverStandin::Run() {
  struct Client {
    int fd;
    std::string pending;
  };
  std::vector<Client> clients;
  while (!server_.Stopping()) {
    std::vector<pollfd> pfds;
    pfds.push_back({server_.WakeFd(), POLLIN, 0});
    pfds.push_back({server_.ListenFd(), POLLIN, 0});
    for (const Client& c : clients) pfds.push_back({c.fd, POLLIN, 0});
    if (poll(pfds.data(), pfds.size(), 200) <= 0) continue;
    if (pfds[0].revents) break;
    std::vector<int> gone;
    for (size_t i = 2; i < pfds.size(); ++i) {
      if (!pfds[i].revents) continue;
      Client& c = clients[i - 2];
      char buf[256];
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n <= 0) {
        gone.push_back(c.fd);
        continue;
      }
      c.pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = c.pending.find('\n')) != std::string::npos) {
        const std::string answer = Answer(c.pending.substr(0, nl)) + "\n";
        c.pending.erase(0, nl + 1);
        send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
      if (c.pending.size() > 1024) gone.push_back(c.fd);
    }
    for (int fd : gone) {
      close(fd);
      clients.erase(std::find_if(clients.begin(), clients.end(), [fd](const Client& c) { return c.fd == fd; }));
    }
    if (pfds[1].revents & POLLIN) {
      const int fd = accept4(server_.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) clients.push_back({fd, {}});
    }
  }
  for (const Client& c : clients) close(c.fd);
}

}  // namespace qz::sim
