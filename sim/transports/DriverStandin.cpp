/*
 * Runs one poll loop that plays a driver manager and, over the same connections, the device of the
 * dongle driver. A connection begins with text lines, which Answer checks against the service
 * table; a successful OPEN turns it over to binary calls, which ServeDeviceCalls cuts out of the
 * pending bytes and Reply passes to the device. A call that has to wait is parked in its client,
 * and a later round finishes it through ServeHeldCall. The client list belongs to the loop alone,
 * while the service table is shared with callers on other threads under mutex_.
 */
#include "DriverStandin.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qzsim {

// server_ gets its path from the member because the parameter has been moved from by then, so
// path_ must stay declared before server_.
DriverStandin::DriverStandin(std::string socketPath) : path_(std::move(socketPath)), server_(path_) {}

DriverStandin::~DriverStandin() { Stop(); }

void DriverStandin::AddService(const std::string& name, bool running, bool startFails)
{
    std::lock_guard lock(mutex_);
    // Declaring a name again replaces its entry and sets both counts back to 0.
    services_[name] = Service{running, startFails, 0, 0};
}

bool DriverStandin::IsRunning(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = services_.find(name);
    return it != services_.end() && it->second.running;
}

int DriverStandin::Starts(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = services_.find(name);
    return it == services_.end() ? 0 : it->second.starts;
}

int DriverStandin::Stops(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = services_.find(name);
    return it == services_.end() ? 0 : it->second.stops;
}

int DriverStandin::Start()
{
    return server_.Start(SOCK_STREAM, [this] { Run(); });
}

void DriverStandin::Stop() { server_.Stop(); }

namespace {

constexpr const char* kDongleDevice = "CANPLXNT";
constexpr uint32_t kMaxInput = 4096;
constexpr uint32_t kMaxOutput = 1u << 20;

// Reads four bytes, lowest first: 04 03 00 00 gives 0x304. The caller makes sure they are there.
// The cast keeps a byte of 0x80 or more from spreading its sign into the higher bits.
uint32_t Word(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}
void AppendWord(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

bool DriverStandin::Reply(Client& c, uint32_t code, const std::vector<uint8_t>& input, uint32_t outLen)
{
    const CanplxntDevice::Answer a = dongle_.Control(code, input, outLen);
    std::string reply;
    // A failed call answers with its code and length 0; a good one is cut to the room the caller
    // announced.
    const size_t length = a.result == 0 ? std::min<size_t>(a.output.size(), outLen) : 0;
    AppendWord(reply, a.result);
    AppendWord(reply, static_cast<uint32_t>(length));
    reply.append(reinterpret_cast<const char*>(a.output.data()), length);
    return send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
}

bool DriverStandin::ServeDeviceCalls(Client& c)
{
    // A call starts with 12 bytes: code, input length, output length. The loop stops at a held
    // call, so answers leave in the order of the requests; later calls stay in pending until
    // ServeHeldCall resumes here.
    while (!c.held && c.pending.size() >= 12) {
        const uint32_t code = Word(c.pending, 0);
        const uint32_t inLen = Word(c.pending, 4);
        const uint32_t outLen = Word(c.pending, 8);
        if (inLen > kMaxInput || outLen > kMaxOutput) return false;
        // The header stays in pending and is read again next time: with an input length of 8 and
        // 15 bytes pending, nothing is taken until 20 are there.
        if (c.pending.size() < 12 + inLen) return true;
        std::vector<uint8_t> input(c.pending.begin() + 12, c.pending.begin() + 12 + inLen);
        c.pending.erase(0, 12 + inLen);
        if (dongle_.WouldWait(code, input)) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(dongle_.ReceiveWaitMs());
            c.held = HeldCall{code, std::move(input), outLen, until};
            ++held_;
            return true;
        }
        if (!Reply(c, code, input, outLen)) return false;
    }
    return true;
}

bool DriverStandin::ServeHeldCall(Client& c)
{
    if (!c.held) return true;
    // Once the time is up the call goes to the device even if there is still no frame, and the
    // device decides what to answer.
    if (std::chrono::steady_clock::now() < c.held->until && dongle_.WouldWait(c.held->code, c.held->input)) return true;
    // No longer held once the caller can see the answer.
    const HeldCall h = std::move(*c.held);
    c.held.reset();
    --held_;
    return Reply(c, h.code, h.input, h.outputLength) && ServeDeviceCalls(c);
}

std::string DriverStandin::Answer(const std::string& request, Client& client)
{
    const auto space = request.find(' ');
    if (space == std::string::npos) return "ERR FAILED";
    const std::string verb = request.substr(0, space);
    const std::string name = request.substr(space + 1);
    std::lock_guard lock(mutex_);
    auto it = services_.find(name);
    if (verb == "OPEN") {
        // An undeclared service, a stopped one and another device name all get the same answer.
        if (name != kDongleDevice || it == services_.end() || !it->second.running) return "ERR NODEVICE";
        if (!dongle_.OpenHandle()) return "ERR ACCESS";
        client.device = true;
        return "OK";
    }
    if (it == services_.end()) return "ERR NOSERVICE";
    Service& s = it->second;
    if (verb == "QUERY") return s.running ? "RUNNING" : "STOPPED";
    if (verb == "START") {
        // Counted before the outcome is known, so Starts() includes refused starts and those that
        // find the service running.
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

void DriverStandin::Run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<Client> clients;
    while (!server_.Stopping()) {
        std::vector<pollfd> pfds;
        pfds.push_back({server_.WakeFd(), POLLIN, 0});
        pfds.push_back({server_.ListenFd(), POLLIN, 0});
        // Client i sits at pfds[i + 2]. The list must not change until the read loop below is
        // done, so closing and accepting come at the end of the round.
        for (const Client& c : clients) pfds.push_back({c.fd, POLLIN, 0});
        // A held call wakes the loop when the bus brings something, or when its wait is over.
        int timeoutMs = 200;
        bool holding = false;
        for (const Client& c : clients) {
            if (!c.held) continue;
            holding = true;
            // Rounded up, since 0.4 ms cut down to 0 would make the loop spin until the deadline.
            // A deadline already past gives a negative value, which the clamp turns into 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.held->until - Clock::now()).count();
            timeoutMs = std::clamp(static_cast<int>(left), 0, timeoutMs);
        }
        // Watched only while a call is held; otherwise a frame left unread on the bus would make
        // each poll return at once.
        const int busFd = holding ? dongle_.BusFd() : -1;
        if (busFd >= 0) pfds.push_back({busFd, POLLIN, 0});
        const int ready = poll(pfds.data(), pfds.size(), timeoutMs);
        if (ready < 0) continue;
        if (pfds[0].revents) break;
        std::vector<int> gone;
        for (size_t i = 2; i < 2 + clients.size(); ++i) {
            if (!pfds[i].revents) continue;
            Client& c = clients[i - 2];
            char buf[4096];
            const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                gone.push_back(c.fd);
                continue;
            }
            c.pending.append(buf, static_cast<size_t>(n));
            size_t nl;
            // Stops as soon as OPEN succeeds, so bytes that came in behind that line are kept as
            // the start of the binary calls.
            while (!c.device && (nl = c.pending.find('\n')) != std::string::npos) {
                const std::string answer = Answer(c.pending.substr(0, nl), c) + "\n";
                c.pending.erase(0, nl + 1);
                send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            if (c.device ? !ServeDeviceCalls(c) : c.pending.size() > 1024) gone.push_back(c.fd);
        }
        for (Client& c : clients) {
            // Checked in each round, input or not, because the bus or the clock may release the
            // call. Clients already in gone are skipped, so no descriptor is closed twice.
            if (std::find(gone.begin(), gone.end(), c.fd) == gone.end() && !ServeHeldCall(c)) gone.push_back(c.fd);
        }
        for (int fd : gone) {
            close(fd);
            const auto it = std::find_if(clients.begin(), clients.end(), [fd](const Client& c) { return c.fd == fd; });
            if (it == clients.end()) continue;
            if (it->held) --held_;
            clients.erase(it);
        }
        if (pfds[1].revents & POLLIN) {
            const int fd = accept4(server_.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) clients.push_back(Client{fd, {}, false, std::nullopt});
        }
    }
    for (const Client& c : clients) close(c.fd);
    held_ = 0;
}

}  // namespace qzsim
