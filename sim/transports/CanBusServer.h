#pragma once
// The simulated CAN bus: a Unix SOCK_SEQPACKET socket (packets in CanBusPacket.h) to which CAN
// nodes connect. Every frame a node sends reaches every other node and the device's boot loader,
// which is a node of the bus too: standard data frames with the request identifier go to its
// object server, and its answer goes out to every node with the response identifier. A node joins
// the bus with the announcement of its bit rate, which the bus answers with the node's state; a
// node at another bit rate than the bus's hears nothing and is not heard.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "CanBusPacket.h"
#include "FrameHandler.h"
#include "ServerThread.h"

namespace qzsim {

class CanBusServer {
public:
    // Applied to the next answer of the boot loader, one each, in the order injected.
    enum class Fault {
        NoAnswer,         // the request is served, its answer is not sent
        LongLengthField,  // the answer carries the length field 15 and 15 bytes behind it
        // What the way between the PC and the device may do to a frame: a frame whose last bit
        // was disturbed for its sender only is sent again although its receivers took it; a
        // gateway passes a frame on late. A node's receive object keeps only its newest frame, so
        // a frame of these comes kRelayGapMs apart from the answers around it.
        DuplicateAnswer,     // the answer goes out once more, ahead of the answer to the next request
        DuplicateRequest,    // the request reaches the boot loader once more, kRelayGapMs later
        EarlierAnswerFirst,  // the answer given before the previous one goes out again ahead of this one
    };
    static constexpr int kRelayGapMs = 100;

    CanBusServer(std::string socketPath, uint16_t requestId, uint16_t responseId, FrameHandler handler);
    ~CanBusServer();
    CanBusServer(const CanBusServer&) = delete;
    CanBusServer& operator=(const CanBusServer&) = delete;

    // The bus's bit rate in bit/s; 0 (the default) takes every node whatever it announces.
    void SetBitRate(uint32_t bitRate) { bitRate_ = bitRate; }
    // Each frame then takes the bus for its time at the bus's bit rate (47 bits and 8 per data
    // byte, without stuff bits), as on a real bus; the next frame waits for it.
    void SetFrameTiming(bool on) { frameTiming_ = on; }
    // Time the frames so far have taken the bus, in microseconds, counted at the bus's bit rate.
    double BusMicroseconds() const { return busMicroseconds_; }
    // 0 or an errno value.
    int Start();
    void Stop();
    const std::string& SocketPath() const { return path_; }
    void InjectFault(Fault fault);
    // Puts every node into the fault state (CanNodeFault bits) once it has sent afterFrames frames;
    // with 0 from its announcement of a bit rate on.
    void InjectNodeFault(uint32_t faults, size_t afterFrames = 0);
    // Frames heard on the bus (from nodes at the bus's rate).
    size_t MessagesSeen() const { return messages_; }
    // Data lengths of the frames with the request identifier, in order of arrival.
    std::vector<size_t> RequestLengths() const;

private:
    struct Node {
        int fd = -1;
        uint32_t bitRate = 0;
        bool joined = false;  // announced its bit rate: on the bus from then on
        size_t framesSent = 0;
        bool faultSent = false;
    };
    void Run();
    bool Audible(const Node& node) const;
    void OnPacket(Node& from, std::vector<Node>& nodes, const uint8_t* p, size_t len);
    void ServeBootLoader(const CanBusFrame& request, std::vector<Node>& nodes);
    static void SendFrame(const Node& to, const CanBusFrame& frame);
    // The fault bits due to the node now (once each node); 0 when none is due.
    uint32_t DueFault(Node& node);
    static void SendState(const Node& to, uint32_t faults);
    // Counts the frame's time on the bus and, with frame timing, waits until the frame has passed.
    void Occupy(const CanBusFrame& frame);

    const std::string path_;
    const uint16_t requestId_;
    const uint16_t responseId_;
    FrameHandler handler_;
    UnixSocketServer server_;
    std::atomic<uint32_t> bitRate_{0};
    std::atomic<bool> frameTiming_{false};
    std::atomic<double> busMicroseconds_{0};
    std::chrono::steady_clock::time_point busFree_{};
    mutable std::mutex mutex_;
    std::deque<Fault> faults_;
    uint32_t nodeFaults_ = 0;
    size_t nodeFaultAfter_ = 0;
    std::vector<size_t> requestLengths_;
    std::deque<Frame> earlierAnswers_;  // the boot loader's last two answers, oldest first
    std::vector<Frame> heldAnswers_;    // answers to send again ahead of the next answer (server thread)
    std::atomic<size_t> messages_{0};
};

}  // namespace qzsim
