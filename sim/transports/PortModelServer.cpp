/*
 * Serves port accesses from several client processes on one thread. Run() polls the wake
 * descriptor, the listening socket and the clients, and passes each packet to Serve(), which finds
 * the device, performs the access, logs it and answers. One mutex covers the devices and the log,
 * so Locked() and Accesses() see the state between two accesses.
 */
#include "PortModelServer.h"

#include <algorithm>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../RecordLimit.h"
#include "PortIo.h"

namespace qzsim {

namespace {
constexpr size_t kAccessLogLimit = 1 << 16;
}

PortModelServer::PortModelServer(std::string socketPath) : path_(std::move(socketPath)), server_(path_) {}

// The thread must end first: members are destroyed in reverse order, so devices_, accesses_ and
// mutex_ would go while it still used them.
PortModelServer::~PortModelServer() { Stop(); }

void PortModelServer::Add(std::shared_ptr<PortDevice> device)
{
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
}

int PortModelServer::Start()
{
    return server_.Start(SOCK_SEQPACKET, [this] { Run(); });
}

void PortModelServer::Stop() { server_.Stop(); }

std::vector<PortModelServer::Access> PortModelServer::Accesses() const
{
    std::lock_guard lock(mutex_);
    return accesses_;
}

void PortModelServer::Run()
{
    std::vector<int> clients;
    while (!server_.Stopping()) {
        std::vector<pollfd> pfds;
        pfds.push_back({server_.WakeFd(), POLLIN, 0});
        pfds.push_back({server_.ListenFd(), POLLIN, 0});
        for (int fd : clients) pfds.push_back({fd, POLLIN, 0});
        if (poll(pfds.data(), pfds.size(), 200) <= 0) continue;
        if (pfds[0].revents) break;
        std::vector<int> gone;
        for (size_t i = 2; i < pfds.size(); ++i) {
            if (!pfds[i].revents) continue;
            uint8_t p[16];
            // A sequenced-packet socket keeps message boundaries, so one recv() yields one request
            // and nothing has to be reassembled.
            const ssize_t n = recv(pfds[i].fd, p, sizeof p, 0);
            if (n <= 0)
                gone.push_back(pfds[i].fd);
            else
                Serve(pfds[i].fd, p, static_cast<size_t>(n));
        }
        for (int fd : gone) {
            close(fd);
            clients.erase(std::find(clients.begin(), clients.end(), fd));
        }
        if (pfds[1].revents & POLLIN) {
            const int fd = accept4(server_.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) clients.push_back(fd);
        }
    }
    for (int fd : clients) close(fd);
}

void PortModelServer::Serve(int fd, const uint8_t* p, size_t len)
{
    if (len != qzplatform::kPortIoPacketSize) return;
    const uint16_t port = static_cast<uint16_t>(p[1] | (p[2] << 8));
    std::lock_guard lock(mutex_);
    // Every device catches up, not just the owner, so a frame already waiting on the bus can show
    // in this very read.
    for (auto& d : devices_) d->Service();
    auto owner = std::find_if(devices_.begin(), devices_.end(), [port](const auto& d) { return d->Claims(port); });
    if (p[0] == qzplatform::kPortIoWrite) {
        if (owner != devices_.end()) (*owner)->Out(port, p[3]);
        // Logged before the answer goes out, so a client that has its answer finds the access in
        // Accesses().
        qzsim::AppendBounded(accesses_, Access{true, port, p[3]}, kAccessLogLimit);
        send(fd, &p[3], 1, MSG_NOSIGNAL);
    } else if (p[0] == qzplatform::kPortIoRead) {
        const uint8_t value = owner != devices_.end() ? (*owner)->In(port) : 0xFF;
        qzsim::AppendBounded(accesses_, Access{false, port, value}, kAccessLogLimit);
        send(fd, &value, 1, MSG_NOSIGNAL);
    }
}

}  // namespace qzsim
