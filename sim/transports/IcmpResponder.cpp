/*
 * Answers pings with the object server's answer as payload. A thread of its own reads whole IP
 * datagrams; OnDatagram checks each one, gets the answer from the handler or from the memory of
 * the last request, applies at most one injected fault and sends through Reply. That memory is
 * touched only by the thread and needs no lock, while the fault queue is filled from outside under
 * faultMutex_.
 */
#include "IcmpResponder.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>

namespace qzsim {

namespace {
constexpr size_t kMaxDatagram = 65535;
}

// Adds 16-bit words as they lie in memory and folds the carries back in, so the result is stored
// without a byte swap. Bytes 01 02 03 on a little-endian host: 0x0201 + 0x0003 = 0x0204, inverted
// 0xFDFB, stored as FB FD.
uint16_t InternetChecksum(const uint8_t* data, size_t len)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < len; i += 2) {
        uint16_t word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (i < len) {
        uint16_t word = 0;
        std::memcpy(&word, data + i, 1);
        sum += word;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

IcmpResponder::IcmpResponder(uint32_t deviceAddressNet, FrameHandler handler)
    : address_(deviceAddressNet), handler_(std::move(handler))
{}

IcmpResponder::~IcmpResponder() { Stop(); }

int IcmpResponder::Start()
{
    if (thread_.joinable()) return EBUSY;
    if (int err = socket_.Open()) return err;
    if (int err = socket_.Bind(address_)) return err;
    // The receive has to time out now and then, or Run would not see stop_ while no traffic comes.
    socket_.SetReceiveTimeout(20);
    socket_.SetSendTimeout(1000);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return 0;
}

void IcmpResponder::Stop()
{
    stop_ = true;
    // The thread still uses the socket until it is joined, so closing comes after.
    if (thread_.joinable()) thread_.join();
    socket_.Close();
}

void IcmpResponder::InjectFault(Fault fault)
{
    std::lock_guard lock(faultMutex_);
    faults_.push_back(fault);
}

void IcmpResponder::Run()
{
    Frame buf(kMaxDatagram);
    while (!stop_) {
        uint32_t from = 0;
        const long n = socket_.ReceiveFrom(buf.data(), buf.size(), from);
        if (n <= 0) continue;
        OnDatagram(buf.data(), static_cast<size_t>(n));
    }
}

void IcmpResponder::OnDatagram(const uint8_t* data, size_t len)
{
    if (len < 20) return;
    // The header length counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
    const size_t ihl = static_cast<size_t>(data[0] & 0x0F) * 4;
    const size_t total = static_cast<size_t>(data[2]) << 8 | data[3];
    if (ihl < 20 || total > len || total < ihl + 8 || data[9] != 1) return;
    uint32_t src, dst;
    std::memcpy(&src, data + 12, 4);
    std::memcpy(&dst, data + 16, 4);
    if (dst != address_) return;
    const uint8_t* icmp = data + ihl;
    const size_t icmpLen = total - ihl;
    if (icmp[0] != 8 || icmp[1] != 0) return;  // echo requests only
    // Summed over a whole intact message, its own checksum field included, the result is 0.
    if (InternetChecksum(icmp, icmpLen) != 0) return;
    ++requests_;
    uint16_t idRaw, seqNet;
    std::memcpy(&idRaw, icmp + 4, 2);
    std::memcpy(&seqNet, icmp + 6, 2);
    const Frame request(icmp + 8, icmp + icmpLen);

    Frame answer;
    if (haveLast_ && idRaw == lastId_ && seqNet == lastSeq_ && request == lastRequest_) {
        answer = lastAnswer_;
    } else {
        answer = handler_ ? handler_(request) : Frame{};
        ++served_;
        haveLast_ = true;
        lastId_ = idRaw;
        lastSeq_ = seqNet;
        lastRequest_ = request;
        lastAnswer_ = answer;
    }
    // Leaves before the fault queue, so an injected fault waits for a request that has an answer.
    if (answer.empty()) return;
    // Taken before this reply is added: with A and B kept and C going out, it is A, and the queue
    // then holds B and C.
    const std::pair<uint16_t, Frame> earlier =
        earlierReplies_.size() == 2 ? earlierReplies_.front() : std::pair<uint16_t, Frame>{};
    earlierReplies_.emplace_back(seqNet, answer);
    if (earlierReplies_.size() > 2) earlierReplies_.pop_front();

    bool send = true;
    bool twice = false;
    bool again = false;
    {
        std::lock_guard lock(faultMutex_);
        if (!faults_.empty()) {
            const Fault f = faults_.front();
            faults_.pop_front();
            if (f == Fault::NoAnswer) send = false;
            // The subtraction needs host order; number 0 wraps to 65535.
            if (f == Fault::StaleFirst) Reply(src, idRaw, htons(static_cast<uint16_t>(ntohs(seqNet) - 1)), answer);
            if (f == Fault::ForeignIdFirst) Reply(src, static_cast<uint16_t>(idRaw ^ 0x5A5A), seqNet, answer);
            if (f == Fault::EarlierAnswerFirst && !earlier.second.empty())
                Reply(src, idRaw, earlier.first, earlier.second);
            twice = f == Fault::DuplicateAnswer;
            again = f == Fault::DuplicateRequest;
        }
    }
    if (send) Reply(src, idRaw, seqNet, answer);
    if (twice) Reply(src, idRaw, seqNet, answer);
    // Must stay outside the lock above, which this second pass takes again. It counts in requests_
    // but not in served_, and uses up the next queued fault, if there is one.
    if (again) OnDatagram(data, len);
}

void IcmpResponder::Reply(uint32_t toNet, uint16_t idRaw, uint16_t seqNet, const Frame& payload)
{
    Frame msg(8 + payload.size());
    msg[0] = 0;  // echo reply
    msg[1] = 0;
    std::memcpy(msg.data() + 4, &idRaw, 2);
    std::memcpy(msg.data() + 6, &seqNet, 2);
    std::copy(payload.begin(), payload.end(), msg.begin() + 8);
    // The checksum field is still zero here from the vector's construction, as the sum requires.
    const uint16_t sum = InternetChecksum(msg.data(), msg.size());
    std::memcpy(msg.data() + 2, &sum, 2);
    socket_.SendTo(msg.data(), msg.size(), toNet);
}

}  // namespace qzsim
