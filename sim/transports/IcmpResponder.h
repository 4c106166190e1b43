#pragma once
// The device's Ethernet side: answers ICMP echo requests to the device's address with echo
// replies that carry the request's identifier and sequence number and, as payload, the answer of
// the object server to the request's payload. A repeated request (same identifier, sequence and
// payload as the last one) is answered again from memory, not served twice.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "FrameHandler.h"
#include "IcmpSocket.h"

namespace qzsim {

class IcmpResponder {
public:
    // Applied to the next request, one each, in the order injected.
    enum class Fault {
        NoAnswer,        // the request is served, its reply is not sent
        StaleFirst,      // a reply with the previous sequence number goes out before the right one
        ForeignIdFirst,  // a reply with another identifier goes out before the right one
        // What the network on the way may do.
        DuplicateAnswer,     // the reply goes out twice
        DuplicateRequest,    // the request reaches the device twice (a repeat, answered from memory)
        EarlierAnswerFirst,  // the reply given before the previous one goes out again ahead of this one
    };

    IcmpResponder(uint32_t deviceAddressNet, FrameHandler handler);
    ~IcmpResponder();
    IcmpResponder(const IcmpResponder&) = delete;
    IcmpResponder& operator=(const IcmpResponder&) = delete;

    // 0 or an errno value (EPERM without the right to raw sockets).
    int Start();
    void Stop();
    void InjectFault(Fault fault);
    size_t RequestsSeen() const { return requests_; }
    size_t RequestsServed() const { return served_; }

private:
    void Run();
    void OnDatagram(const uint8_t* data, size_t len);
    void Reply(uint32_t toNet, uint16_t idRaw, uint16_t seqNet, const Frame& payload);

    const uint32_t address_;
    FrameHandler handler_;
    qzplatform::IcmpSocket socket_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex faultMutex_;
    std::deque<Fault> faults_;
    std::atomic<size_t> requests_{0};
    std::atomic<size_t> served_{0};

    bool haveLast_ = false;
    uint16_t lastId_ = 0;
    uint16_t lastSeq_ = 0;
    Frame lastRequest_;
    Frame lastAnswer_;
    // The last two replies, oldest first: sequence number (network order) and payload.
    std::deque<std::pair<uint16_t, Frame>> earlierReplies_;
};

// The Internet checksum (RFC 1071) of a byte string, in memory order.
uint16_t InternetChecksum(const uint8_t* data, size_t len);

}  // namespace qzsim
