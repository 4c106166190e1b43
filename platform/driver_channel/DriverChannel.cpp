/*
 * Sends one request line at a time over a Unix stream socket and turns the answer line into a
 * ServiceReply. Start, Stop and Query differ only in the verb they hand to Ask, which needs the
 * descriptor left by a successful Connect. When a send or the wait for an answer fails, Ask closes
 * the socket, so the caller has to Connect again before another request can go out.
 */
#include "DriverChannel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qzplatform {

namespace {
constexpr int kAnswerTimeoutMs = 5000;
}

std::string DefaultDriverSocketPath()
{
    if (const char* env = std::getenv("QZ_DRIVER_SOCKET"); env && *env) return env;
    return "/run/qz_talvo9/driver.sock";
}

bool IsValidServiceName(const std::string& name)
{
    if (name.empty() || name.size() > 255) return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

DriverChannel::~DriverChannel() { Disconnect(); }

int DriverChannel::Connect(const std::string& socketPath)
{
    Disconnect();
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero: where sun_path has 108 bytes, 107
    // characters fit and 108 are refused.
    if (socketPath.empty() || socketPath.size() >= sizeof sa.sun_path) return ENAMETOOLONG;
    std::memcpy(sa.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        close(fd);
        return err;
    }
    fd_ = fd;
    return 0;
}

void DriverChannel::Disconnect()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

ServiceReply DriverChannel::Start(const std::string& name) { return Ask("START", name); }
ServiceReply DriverChannel::Stop(const std::string& name) { return Ask("STOP", name); }
ServiceReply DriverChannel::Query(const std::string& name) { return Ask("QUERY", name); }

ServiceReply DriverChannel::Ask(const char* verb, const std::string& name)
{
    if (fd_ < 0) return ServiceReply::NoConnection;
    // A space or line break would change the request line, so a bad name is answered here and
    // nothing is sent.
    if (!IsValidServiceName(name)) return ServiceReply::NoService;
    const std::string request = std::string(verb) + " " + name + "\n";
    size_t sent = 0;
    while (sent < request.size()) {
        // Without MSG_NOSIGNAL, a manager that has gone away would raise SIGPIPE instead of
        // returning an error.
        const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Disconnect();
            return ServiceReply::NoConnection;
        }
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    while (answer.size() < 64) {
        struct pollfd pfd {
            fd_, POLLIN, 0
        };
        const int r = poll(&pfd, 1, kAnswerTimeoutMs);
        if (r < 0 && errno == EINTR) continue;
        char c = 0;
        // A time-out also drops the connection: a late answer would otherwise be taken for the
        // reply to the next request.
        if (r <= 0 || recv(fd_, &c, 1, 0) != 1) {
            Disconnect();
            return ServiceReply::NoConnection;
        }
        if (c == '\n') break;
        answer.push_back(c);
    }
    if (answer == "OK") return ServiceReply::Ok;
    if (answer == "RUNNING") return ServiceReply::Running;
    if (answer == "STOPPED") return ServiceReply::Stopped;
    if (answer == "ERR NOSERVICE") return ServiceReply::NoService;
    return ServiceReply::Failed;
}

}  // namespace qzplatform
