#include "CanBusServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RecordLimit.h"

namespace qzsim {

namespace {
constexpr int kAwakeAfterFrameUs = 500;
}

CanBusServer::CanBusServer(std::string socketPath, uint16_t requestId, uint16_t responseId, FrameHandler handler)
    : path_(std::move(socketPath)), requestId_(requestId), responseId_(responseId), handler_(std::move(handler)),
      server_(path_)
{}

CanBusServer::~CanBusServer() { Stop(); }

int CanBusServer::Start()
{
    return server_.Start(SOCK_SEQPACKET, [this] { Run(); });
}

void CanBusServer::Stop() { server_.Stop(); }

void CanBusServer::InjectFault(Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void CanBusServer::InjectNodeFault(uint32_t faults, size_t afterFrames)
{
    std::lock_guard lock(mutex_);
    nodeFaults_ = faults;
    nodeFaultAfter_ = afterFrames;
}

std::vector<size_t> CanBusServer::RequestLengths() const
{
    std::lock_guard lock(mutex_);
    return requestLengths_;
}

bool CanBusServer::Audible(const Node& node) const
{
    const uint32_t bus = bitRate_;
    return node.joined && (bus == 0 || node.bitRate == 0 || node.bitRate == bus);
}

void CanBusServer::Run()
{
    using namespace std::chrono;
    std::vector<Node> nodes;
    steady_clock::time_point lastFrame{};
    while (!server_.Stopping()) {
        std::vector<pollfd> pfds;
        pfds.push_back({server_.WakeFd(), POLLIN, 0});
        pfds.push_back({server_.ListenFd(), POLLIN, 0});
        for (const Node& n : nodes) pfds.push_back({n.fd, POLLIN, 0});
        // With frame timing, the bus stays awake a little after each frame: the next one usually
        // follows at once, and waking a sleeping thread costs more than a frame's time on some
        // machines.
        const bool awake = frameTiming_ && steady_clock::now() - lastFrame < microseconds(kAwakeAfterFrameUs);
        const int ready = poll(pfds.data(), pfds.size(), awake ? 0 : 200);
        if (ready == 0 && awake) continue;
        if (ready > 0) lastFrame = steady_clock::now();
        if (ready <= 0) continue;
        if (pfds[0].revents) break;
        std::vector<int> gone;
        for (size_t i = 2; i < pfds.size(); ++i) {
            if (!pfds[i].revents) continue;
            uint8_t p[64];
            const ssize_t n = recv(pfds[i].fd, p, sizeof p, 0);
            if (n <= 0) {
                gone.push_back(pfds[i].fd);
                continue;
            }
            auto from =
                std::find_if(nodes.begin(), nodes.end(), [fd = pfds[i].fd](const Node& x) { return x.fd == fd; });
            OnPacket(*from, nodes, p, static_cast<size_t>(n));
        }
        for (int fd : gone) {
            close(fd);
            nodes.erase(std::find_if(nodes.begin(), nodes.end(), [fd](const Node& x) { return x.fd == fd; }));
        }
        if (pfds[1].revents & POLLIN) {
            const int fd = accept4(server_.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) nodes.push_back(Node{fd});
        }
    }
    for (const Node& n : nodes) close(n.fd);
}

void CanBusServer::Occupy(const CanBusFrame& frame)
{
    const uint32_t rate = bitRate_;
    if (rate == 0) return;
    const bool remote = frame.kind & kCanKindRemote;
    const bool extended = frame.kind & kCanKindExtended;
    const unsigned bytes = remote ? 0 : std::min<unsigned>(frame.length, 8);
    const unsigned bits = (extended ? 67 : 47) + 8 * bytes;
    const double micros = bits * 1e6 / rate;
    busMicroseconds_ = busMicroseconds_ + micros;
    if (!frameTiming_) return;
    using namespace std::chrono;
    const auto now = steady_clock::now();
    busFree_ = std::max(busFree_, now) + duration_cast<steady_clock::duration>(duration<double, std::micro>(micros));
    // A sleep may end a few hundred microseconds late on a busy machine, longer than a frame at
    // the higher bit rates: sleep only through a long frame's bulk, and wait out the rest (every
    // frame from 250 kbit/s up) precisely, so that the bus keeps its times to a few microseconds.
    const auto coarse = busFree_ - microseconds(500);
    if (coarse > now) std::this_thread::sleep_until(coarse);
    while (steady_clock::now() < busFree_) {}
}

void CanBusServer::SendFrame(const Node& to, const CanBusFrame& frame)
{
    uint8_t out[kCanBusPacketSize];
    EncodeFrame(frame, out);
    send(to.fd, out, sizeof out, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void CanBusServer::OnPacket(Node& from, std::vector<Node>& nodes, const uint8_t* p, size_t len)
{
    if (auto rate = DecodeWordPacket(kCanPacketBitRate, p, len)) {
        from.bitRate = *rate;
        const bool welcome = !from.joined;
        from.joined = true;
        // The answer to the announcement tells the node its state: a fault due from the start is in it.
        if (welcome) SendState(from, DueFault(from));
        return;
    }
    const auto frame = DecodeFrame(p, len);
    if (!frame || !Audible(from)) return;
    ++messages_;
    ++from.framesSent;
    Occupy(*frame);
    // A fault due after this frame reaches the node before anything that follows on the bus (the
    // boot loader's answer among it): the frame went out, and the node leaves the bus before it
    // could hear the answer, whatever the timing of the threads.
    if (const uint32_t faults = DueFault(from)) SendState(from, faults);
    for (const Node& n : nodes) {
        if (n.fd != from.fd && Audible(n)) SendFrame(n, *frame);
    }
    if (frame->IsStandardData() && frame->id == requestId_) ServeBootLoader(*frame, nodes);
}

uint32_t CanBusServer::DueFault(Node& node)
{
    std::lock_guard lock(mutex_);
    if (nodeFaults_ == 0 || node.faultSent || node.framesSent < nodeFaultAfter_) return 0;
    node.faultSent = true;
    return nodeFaults_;
}

void CanBusServer::SendState(const Node& to, uint32_t faults)
{
    uint8_t state[kCanBusWordPacketSize];
    EncodeWordPacket(kCanPacketState, faults, state);
    send(to.fd, state, sizeof state, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void CanBusServer::ServeBootLoader(const CanBusFrame& request, std::vector<Node>& nodes)
{
    const size_t dlc = std::min<size_t>(request.length, 8);
    {
        std::lock_guard lock(mutex_);
        qzsim::AppendBounded(requestLengths_, dlc, 100000);  // bounded: a simulator may serve for days
    }
    const Frame taken(request.data, request.data + dlc);
    Frame answer = handler_ ? handler_(taken) : Frame{};
    Fault fault{};
    bool hasFault = false;
    Frame earlier;
    {
        std::lock_guard lock(mutex_);
        if (!answer.empty() && !faults_.empty()) {
            fault = faults_.front();
            faults_.pop_front();
            hasFault = true;
        }
        if (earlierAnswers_.size() == 2) earlier = earlierAnswers_.front();
    }
    auto remember = [this](const Frame& a) {
        std::lock_guard lock(mutex_);
        earlierAnswers_.push_back(a);
        if (earlierAnswers_.size() > 2) earlierAnswers_.pop_front();
    };
    auto broadcast = [&](const Frame& a) {
        CanBusFrame out;
        out.id = responseId_;
        const size_t n = std::min<size_t>(a.size(), 8);
        out.length = static_cast<uint8_t>(n);
        std::memcpy(out.data, a.data(), n);
        if (hasFault && fault == Fault::LongLengthField) {
            out.length = 15;
            std::memset(out.data + n, 0xEE, kCanBusDataBytes - n);
        }
        Occupy(out);
        for (const Node& node : nodes) {
            if (Audible(node)) SendFrame(node, out);
        }
    };
    const auto gap = std::chrono::milliseconds(kRelayGapMs);
    // What the way holds goes out as the request passes, whether the boot loader answers or not.
    std::vector<Frame> ahead;
    ahead.swap(heldAnswers_);
    if (hasFault && fault == Fault::EarlierAnswerFirst && !earlier.empty()) ahead.push_back(earlier);
    for (const Frame& a : ahead) broadcast(a);
    if (!ahead.empty()) std::this_thread::sleep_for(gap);
    if (answer.empty()) return;
    remember(answer);
    if (hasFault && fault == Fault::DuplicateAnswer) heldAnswers_.push_back(answer);
    if (hasFault && fault == Fault::NoAnswer) return;
    broadcast(answer);
    if (hasFault && fault == Fault::DuplicateRequest) {
        std::this_thread::sleep_for(gap);
        Frame again = handler_(taken);
        if (!again.empty()) {
            remember(again);
            broadcast(again);
            std::this_thread::sleep_for(gap);
        }
    }
}

}  // namespace qzsim
