/*
 * Carries frames to one device as ICMP echo requests over a raw socket and picks the matching echo
 * replies out of what arrives. IcmpOpen sets the device address, the fixed header fields and the
 * socket. Send then builds a new packet in one static buffer, RcvReady receives into another and
 * lets IcmpCheckReply judge it, and ReadMsg copies out the payload that check located. This state
 * is shared by the whole process and has no locking, and ReadMsg has to follow a successful
 * RcvReady before the next receive.
 */
#include "CommIcmp.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

#include "FwlCore.h"
#include "IcmpSocket.h"

namespace {

// Echo header layout: type at 0, code at 1, checksum at 2, identifier at 4, sequence number at 6.
constexpr size_t kHeader = 8;
constexpr uint32_t kReceiveTimeoutMs = 20;
constexpr uint32_t kSendTimeoutMs = 1000;
constexpr uint64_t kRequestSpacingMs = 2;

qzplatform::IcmpSocket g_socket;
uint32_t g_device = 0;
// Kept between sends: a repeat goes out from here, and IcmpCheckReply compares a reply's sequence
// bytes with those at offset 6.
uint8_t g_request[kHeader + kIcmpMaxPayload] = {};
uint16_t g_sequence = 0;
uint16_t g_savedLength = 0;
uint8_t g_received[kIcmpReceiveSize] = {};
size_t g_payloadOffset = 0;  // of the datagram accepted last
uint16_t g_payloadLength = 0;
// The reply accepted last: its sequence number (as sent) and its payload. The network may deliver
// a datagram twice, and the device answers a repeated request again.
bool g_haveAccepted = false;
uint8_t g_acceptedSequence[2] = {};
uint8_t g_acceptedPayload[kIcmpMaxPayload] = {};
uint16_t g_acceptedLength = 0;

uint64_t TickMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// For process id 0x1234 the bytes sent are 34 12, whatever the host's byte order.
uint16_t Identifier()
{
    const uint16_t pid = static_cast<uint16_t>(getpid() & 0xFFFF);
    uint16_t raw;  // low byte first on the wire
    const uint8_t bytes[2] = {static_cast<uint8_t>(pid & 0xFF), static_cast<uint8_t>(pid >> 8)};
    std::memcpy(&raw, bytes, 2);
    return raw;
}

}  // namespace

uint16_t SwapBytes16(uint16_t value) { return static_cast<uint16_t>(value << 8 | value >> 8); }

// Words are summed in memory order and the result is copied back the same way, so no byte swap is
// needed on either kind of host. Carries are folded until none is left: 0x1FFFF gives 0x10000,
// then 1.
uint16_t IcmpChecksum(const uint8_t* bytes, int length)
{
    uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (i < length) {
        const uint8_t last[2] = {bytes[i], 0};
        uint16_t word;
        std::memcpy(&word, last, 2);
        sum += word;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint16_t IcmpOpen(const char* ipAddress)
{
    g_device = qzplatform::Ipv4AddressOf(ipAddress);
    std::memset(g_request, 0, kHeader);
    g_request[0] = 8;  // echo request
    g_request[1] = 0;
    const uint16_t id = Identifier();
    std::memcpy(g_request + 4, &id, 2);
    g_sequence = 0;
    g_savedLength = 0;
    g_haveAccepted = false;
    // A new open replaces the socket of an earlier one.
    if (g_socket.Open() != 0) return ICMP_ERR_OPEN;
    if (g_socket.SetReceiveTimeout(kReceiveTimeoutMs) != 0 || g_socket.SetSendTimeout(kSendTimeoutMs) != 0) {
        g_socket.Close();
        return ICMP_ERR_OPEN;
    }
    return 0;
}

bool IcmpCheckReply(const uint8_t* datagram, int received, uint32_t senderNet, int16_t* error)
{
    *error = 0;
    if (senderNet != g_device) return false;
    // A raw IPv4 socket delivers the IP header too: 20 bytes is its minimum, and protocol 1 is
    // ICMP.
    if (received < 20 || datagram[9] != 1) return false;
    // The low nibble counts 4-byte words: 0x45 gives 5 * 4 = 20.
    const int h = (datagram[0] & 0x0F) * 4;
    const int total = datagram[2] << 8 | datagram[3];
    if (h < 20 || received < h + static_cast<int>(kHeader)) return false;
    // The lengths must agree with each other and with what arrived.
    if (total < h + static_cast<int>(kHeader) || total > received) return false;
    if (total - h - static_cast<int>(kHeader) > static_cast<int>(kIcmpMaxPayload)) return false;
    if (datagram[h] != 0) return false;  // echo reply only
    const uint16_t id = Identifier();
    if (std::memcmp(datagram + h + 4, &id, 2) != 0) return false;
    const uint8_t* payload = datagram + h + kHeader;
    const uint16_t length = static_cast<uint16_t>(total - h - static_cast<int>(kHeader));
    // With request 5 outstanding and reply 4 accepted last, the same reply 4 again is dropped, but
    // a reply 3, or a 4 with other content, is returned as ready with 0xB007.
    if (std::memcmp(datagram + h + 6, g_request + 6, 2) != 0) {
        // The reply accepted last once more is passed over; any other is a late answer.
        if (g_haveAccepted && std::memcmp(datagram + h + 6, g_acceptedSequence, 2) == 0 && length == g_acceptedLength &&
            std::memcmp(payload, g_acceptedPayload, length) == 0)
            return false;
        *error = static_cast<int16_t>(ICMP_ERR_OLD_SEQUENCE);
    } else {
        g_haveAccepted = true;
        std::memcpy(g_acceptedSequence, datagram + h + 6, 2);
        std::memcpy(g_acceptedPayload, payload, length);
        g_acceptedLength = length;
    }
    g_payloadOffset = static_cast<size_t>(h) + kHeader;
    g_payloadLength = length;
    return true;
}

short C_CommIcmp::Send(const uint8_t* data, uint16_t length, short* sent, uint32_t)
{
    fwl::IcmpRequestSpacing();  // consecutive requests are spaced
    size_t size = 0;
    if (length == kCommRepeatLastFrame) {
        // A repeat keeps sequence number and checksum, so a reply to either copy matches.
        size = g_savedLength + kHeader;
    } else {
        // Checked before the packet is changed, so a refused frame leaves the previous one whole
        // for a repeat.
        if (length > kIcmpMaxPayload) return static_cast<short>(COMM_ERR_SEND);
        g_savedLength = length;
        std::memcpy(g_request + kHeader, data, length);
        ++g_sequence;
        const uint8_t seqBytes[2] = {static_cast<uint8_t>(g_sequence >> 8), static_cast<uint8_t>(g_sequence & 0xFF)};
        std::memcpy(g_request + 6, seqBytes, 2);
        // The sum covers its own field, which has to be zero while it is computed; identifier,
        // sequence and payload must be in place by then.
        g_request[2] = g_request[3] = 0;
        const uint16_t sum = IcmpChecksum(g_request, static_cast<int>(length + kHeader));
        std::memcpy(g_request + 2, &sum, 2);
        size = length + kHeader;
    }
    const long n = g_socket.SendTo(g_request, size, g_device);
    if (n < 0) {
        if (n == -ETIMEDOUT) {
            fwl::GetConsole().Print("senf timed out\n");
        } else {
            std::fprintf(stderr, "sendto failed: %d\n", static_cast<int>(-n));
        }
        return static_cast<short>(COMM_ERR_SEND);
    }
    // The count includes the header: an 8-byte frame reports 16.
    if (static_cast<size_t>(n) < size) return static_cast<short>(COMM_ERR_SEND);
    *sent = static_cast<short>(n);
    return 0;
}

bool C_CommIcmp::RcvReady(short* error)
{
    *error = 0;
    uint32_t from = 0;
    const long n = g_socket.ReceiveFrom(g_received, sizeof g_received, from);
    if (n == -ETIMEDOUT) return false;
    if (n < 0) {
        // Passed over: the SDO client's own time-out ends a transfer that gets no answer.
        fwl::GetConsole().Print("+");
        *error = static_cast<short>(COMM_ERR_RECEIVE);
        return false;
    }
    int16_t err = 0;
    const bool ready = IcmpCheckReply(g_received, static_cast<int>(n), from, &err);
    *error = err;
    return ready;
}

// The caller's buffer needs room for up to 1500 bytes, the longest payload IcmpCheckReply lets
// through.
void C_CommIcmp::ReadMsg(uint8_t* data, uint16_t* length)
{
    std::memcpy(data, g_received + g_payloadOffset, g_payloadLength);
    *length = g_payloadLength;
}

namespace fwl {

void IcmpRequestSpacing()
{
    // The millisecond tick reaches start + 2 at that whole millisecond of the monotonic clock
    // (the steady clock's): sleep until then, not spin.
    const uint64_t start = TickMs();
    const uint64_t due = start + kRequestSpacingMs;
    // The loop covers a sleep cut short by a signal; the absolute deadline keeps a second sleep
    // from adding to the wait.
    while (TickMs() < due) {
        timespec until{};
        until.tv_sec = static_cast<time_t>(due / 1000);
        until.tv_nsec = static_cast<long>(due % 1000) * 1000000L;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
}

uint32_t IcmpDeviceAddress() { return g_device; }
uint16_t IcmpLastSequence() { return g_sequence; }
uint16_t IcmpIdentifier() { return Identifier(); }
void IcmpSetSequence(uint16_t sequence) { g_sequence = sequence; }
void IcmpSetReceived(const uint8_t* datagram, size_t length)
{
    std::memcpy(g_received, datagram, length < sizeof g_received ? length : sizeof g_received);
}
}  // namespace fwl

short C_SndHex::DrvInitEthernet(char* ipAddress)
{
    const uint16_t result = IcmpOpen(ipAddress);
    // A failed open resets the state to DRV_NONE, also when a driver was marked open before this
    // call.
    DrvInitializedF = result == 0 ? DRV_ETHERNET : DRV_NONE;
    return static_cast<short>(result);
}

void C_SndHex::DrvCloseEthernet()
{
    // The socket stays open until the next open replaces it or the process ends.
    if (DrvInitializedF == DRV_ETHERNET) DrvInitializedF = DRV_NONE;
}
