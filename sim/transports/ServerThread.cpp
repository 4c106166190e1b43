/*
 * Runs a server body on a thread that can be woken out of poll(), optionally with a listening Unix
 * socket. Stop() sets the flag, writes to the pipe, joins and only then closes descriptors, since
 * the body may still be polling them.
 */
#include "ServerThread.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qzsim {

int ListenOnUnixSocket(const std::string& path, int type)
{
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof sa.sun_path) return -ENAMETOOLONG;
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    // A socket file left behind by an earlier run would make bind() fail with EADDRINUSE.
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, 4) != 0) {
        const int err = errno;
        close(fd);
        unlink(path.c_str());
        return -err;
    }
    return fd;
}

int ServerThread::Start(std::function<void()> body)
{
    // A body that has returned by itself still leaves the thread joinable, so Stop() is needed
    // before another start.
    if (thread_.joinable()) return EBUSY;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        return errno;
    }
    stop_ = false;
    thread_ = std::thread(std::move(body));
    return 0;
}

void ServerThread::Stop()
{
    stop_ = true;
    if (wake_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] auto r = write(wake_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

int UnixSocketServer::Start(int type, std::function<void()> body)
{
    if (listen_ >= 0) return EBUSY;
    const int fd = ListenOnUnixSocket(path_, type);
    if (fd < 0) return -fd;
    // Set before the thread starts, because the body may ask for the listening descriptor at once.
    listen_ = fd;
    if (const int err = thread_.Start(std::move(body))) {
        Stop();
        return err;
    }
    return 0;
}

void UnixSocketServer::Stop()
{
    thread_.Stop();
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
    if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace qzsim
