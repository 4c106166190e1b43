#include "DevsimServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "HidPlatform.h"

namespace qzsim {

DevsimServer::DevsimServer(DeviceModel& model, std::string socketPath) : model_(model), path_(std::move(socketPath)) {}

DevsimServer::~DevsimServer() { Stop(); }

std::string DevsimServer::DefaultSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && *runtime ? runtime : "/tmp";
    // A new folder only this user can enter, under a name nobody could take beforehand.
    std::string dir = base + "/qz_devsim-XXXXXX";
    if (!::mkdtemp(dir.data())) return {};
    return dir + "/hid.sock";
}

bool DevsimServer::Start(std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
        return false;
    };
    if (path_.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (error)
            *error = std::string("no private folder for the socket could be made in ") +
                     (runtime && *runtime ? runtime : "/tmp");
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return fail(path_);
    }
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path_.c_str());
    listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listen_ < 0) return fail("socket");
    const mode_t old = ::umask(0077);
    const int bound = ::bind(listen_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0) return fail("bind " + path_);
    if (::listen(listen_, 16) != 0) return fail("listen");
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return fail("eventfd");
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void DevsimServer::Stop()
{
    if (thread_.joinable()) {
        stop_ = true;
        Wake();
        thread_.join();
    }
    DropClients();
    if (listen_ >= 0) {
        ::close(listen_);
        listen_ = -1;
        ::unlink(path_.c_str());
        // The private folder of a default path goes with it (rmdir leaves a folder with content).
        const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
        if (dir.filename().string().rfind("qz_devsim-", 0) == 0) ::rmdir(dir.c_str());
    }
    if (wake_ >= 0) {
        ::close(wake_);
        wake_ = -1;
    }
}

void DevsimServer::Wake()
{
    if (wake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(wake_, &one, sizeof one);
    }
}

void DevsimServer::Unplug()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        unplugRequest_ = true;
    }
    plugged_ = false;
    Wake();
}

void DevsimServer::Replug()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replugRequest_ = true;
    }
    plugged_ = true;  // a connection from now on is served, even before the serving thread wakes
    Wake();
}

size_t DevsimServer::ClientCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return clientCount_;
}

void DevsimServer::Broadcast(std::vector<uint8_t> report)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        toBroadcast_.push_back(std::move(report));
    }
    Wake();
}

void DevsimServer::SendToAll(const std::vector<uint8_t>& report)
{
    for (Client& c : clients_) {
        if (!c.input) continue;
        const ssize_t n = ::send(c.fd, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        // A full queue drops the report for that reader, as a hidraw ring does; a reader that
        // shut its receiving side takes no more input.
        if (n < 0 && errno == EPIPE) c.input = false;
    }
}

void DevsimServer::DropClients()
{
    for (Client& c : clients_) ::close(c.fd);
    clients_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    clientCount_ = 0;
}

void DevsimServer::InjectRelayFault(RelayFault fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    relayFaults_.push_back(fault);
}

namespace {
// The PC keeps only the newest input report it has not fetched: a report that a relay sends of
// its own is a report of its own to the PC only when the next one comes later. The relay keeps
// this much time between such a report and the answers around it.
constexpr std::chrono::milliseconds kRelayGap{100};

// How long before a due report the server stops sleeping: more than a thread's usual wake-up
// time, short enough that the awake stretch costs little.
constexpr long long kAwakeBeforeDueNs = 300'000;
}  // namespace

void DevsimServer::Run()
{
    using Clock = std::chrono::steady_clock;
    // The kernel may end a timed wait this much late; the default 50 us is most of a short
    // modelled answer delay's precision.
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    while (!stop_) {
        // Requests from other threads.
        std::vector<std::vector<uint8_t>> broadcast;
        bool unplug = false, replug = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            broadcast.swap(toBroadcast_);
            std::swap(unplug, unplugRequest_);
            std::swap(replug, replugRequest_);
        }
        const bool held = !clients_.empty();
        if (unplug) {
            plugged_ = false;
            scheduled_.clear();
            DropClients();
        }
        if (replug) {
            plugged_ = true;
            replugPending_ = false;
        }
        if (plugged_)
            for (const auto& r : broadcast) SendToAll(r);

        const auto now = Clock::now();
        if (replugPending_ && now >= replugAt_) {
            replugPending_ = false;
            plugged_ = true;
        }
        for (auto it = scheduled_.begin(); it != scheduled_.end();) {
            if (it->due <= now) {
                SendToAll(it->report);
                it = scheduled_.erase(it);
            } else {
                ++it;
            }
        }
        // The wait ends at the next due report to the microsecond: a timeout in whole milliseconds
        // would send each answer up to a millisecond late, longer than the link it models. Even a
        // precise timed wait ends tens of microseconds late when the thread must be woken, so it
        // ends a little early and the last stretch is waited out awake.
        std::optional<Clock::time_point> wakeAt;
        auto consider = [&](Clock::time_point t) { wakeAt = wakeAt ? std::min(*wakeAt, t) : t; };
        for (const auto& s : scheduled_) consider(s.due);
        if (replugPending_) consider(replugAt_);
        timespec timeout{};
        if (wakeAt) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*wakeAt - now).count();
            const long long wait = std::clamp<long long>(ns - kAwakeBeforeDueNs, 0, 60'000'000'000LL);
            timeout.tv_sec = time_t(wait / 1'000'000'000);
            timeout.tv_nsec = long(wait % 1'000'000'000);
        }

        std::vector<pollfd> fds;
        fds.push_back({listen_, POLLIN, 0});
        fds.push_back({wake_, POLLIN, 0});
        for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
        const int r = ::ppoll(fds.data(), fds.size(), wakeAt ? &timeout : nullptr, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(wake_, &v, sizeof v);
        }
        // Output reports.
        std::vector<int> gone;
        LinkAction action;
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            uint8_t packet[4096];
            const ssize_t n = ::recv(fds[i].fd, packet, sizeof packet, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                gone.push_back(fds[i].fd);
                continue;
            }
            if (n < 0) continue;
            ++reportsReceived_;
            LinkAction one;
            auto outputs = model_.HandleReport(packet, size_t(n), &one);
            std::optional<RelayFault> relay;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!relayFaults_.empty()) {
                    relay = relayFaults_.front();
                    relayFaults_.pop_front();
                }
            }
            std::vector<std::vector<uint8_t>> ahead;
            ahead.swap(heldCopies_);
            if (relay == RelayFault::EarlierAnswerFirst && earlierAnswers_.size() == 2) ahead = earlierAnswers_.front();
            auto remember = [this](const std::vector<SimOutput>& answered) {
                if (answered.empty()) return;
                std::vector<std::vector<uint8_t>> reports;
                for (const auto& o : answered) reports.push_back(o.report);
                earlierAnswers_.push_back(std::move(reports));
                if (earlierAnswers_.size() > 2) earlierAnswers_.pop_front();
            };
            auto send = [&](std::vector<SimOutput>& answered) {
                const auto t = Clock::now();
                for (auto& o : answered) {
                    if (o.delay.count() > 0)
                        scheduled_.push_back({t + o.delay, std::move(o.report)});
                    else
                        SendToAll(o.report);
                }
            };
            remember(outputs);
            if (relay == RelayFault::DuplicateAnswer)
                for (const auto& o : outputs) heldCopies_.push_back(o.report);
            // What the relay sends of its own goes out first; it passes the answers on a gap
            // later, and meanwhile takes no report from the PC.
            for (const auto& r : ahead) SendToAll(r);
            if (!ahead.empty()) std::this_thread::sleep_for(kRelayGap);
            send(outputs);
            if (relay == RelayFault::DuplicateRequest) {
                std::this_thread::sleep_for(kRelayGap);
                LinkAction again;
                auto more = model_.HandleReport(packet, size_t(n), &again);
                remember(more);
                send(more);
                if (!more.empty()) std::this_thread::sleep_for(kRelayGap);
                if (again.unplug) one = again;
            }
            if (one.unplug) action = one;
        }
        for (int fd : gone) {
            ::close(fd);
            clients_.erase(
                std::remove_if(clients_.begin(), clients_.end(), [fd](const Client& c) { return c.fd == fd; }),
                clients_.end());
        }
        if (action.unplug) {
            plugged_ = false;
            scheduled_.clear();
            DropClients();
            if (action.replugAfter.count() > 0) {
                replugPending_ = true;
                replugAt_ = Clock::now() + action.replugAfter;
            }
        }
        // The link ends when no program holds the device any more; a connection that came
        // meanwhile is taken only after that, so that it never finds what an earlier one left.
        if (held && clients_.empty()) model_.LinkEnded();
        // New connections: the hello packet, or at once closed while the device is unplugged.
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (!plugged_) {
                    ::close(fd);
                } else {
                    qzplatform::HidInterfaceInfo info;
                    model_.Locked([&](DeviceModel& m) {
                        info.usagePage = 0xFF00;
                        info.usage = 1;
                        info.inputReportLength = m.profile().inputReportLength;
                        info.outputReportLength = m.profile().outputReportLength;
                        info.productString = m.profile().productString;
                        return 0;
                    });
                    const auto hello = qzplatform::EncodeDevsimHello(info);
                    ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
                    clients_.push_back(Client{fd, true});
                }
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        clientCount_ = size_t(std::count_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.input; }));
    }
}

}  // namespace qzsim
