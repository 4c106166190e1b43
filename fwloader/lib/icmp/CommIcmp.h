// The Ethernet transport: each frame of the SDO client travels as the payload of an ICMP echo
// request to the device, whose echo reply (same identifier and sequence number) carries the
// answer frame. One device per process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Comm.h"

// Codes of the Ethernet driver.
enum : uint16_t {
    ICMP_ERR_OPEN = 0xB001,          // the socket could not be created or set up
    ICMP_ERR_OLD_SEQUENCE = 0xB007,  // a reply of the device to an earlier request
};

constexpr size_t kIcmpMaxPayload = 1500;
constexpr size_t kIcmpReceiveSize = 1528;

// Opens the raw socket (root or CAP_NET_RAW needed) for the device at a dotted IPv4 address.
uint16_t IcmpOpen(const char* ipAddress);
uint16_t SwapBytes16(uint16_t value);
// The Internet checksum over the bytes, taken as 16-bit words in memory order.
uint16_t IcmpChecksum(const uint8_t* bytes, int length);
// Whether a received datagram is the device's answer to this channel; error gets 0xB007 for an
// answer to an earlier request. A datagram whose lengths do not agree (IP header length, total
// length, bytes received) or whose payload is longer than a frame is not an answer.
bool IcmpCheckReply(const uint8_t* datagram, int received, uint32_t senderNet, int16_t* error);

class C_CommIcmp : public C_Comm {
public:
    // Length 0xFFFF sends the previous packet once more, unchanged.
    short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved) override;
    // Receives at most one datagram, waiting at most 20 ms.
    bool RcvReady(short* error) override;
    void ReadMsg(uint8_t* data, uint16_t* length) override;
};

namespace fwl {
// The spacing of the requests, at the start of each Send: returns once the millisecond tick of
// the steady clock is 2 above its value at the call (1 to 2 ms later), sleeping meanwhile.
void IcmpRequestSpacing();
// For tests: the device address (network order), the sequence number of the last request and
// the identifier as it is sent.
uint32_t IcmpDeviceAddress();
uint16_t IcmpLastSequence();
uint16_t IcmpIdentifier();
void IcmpSetSequence(uint16_t sequence);
// Places a datagram in the receive buffer as if it had arrived (for the reply checks).
void IcmpSetReceived(const uint8_t* datagram, size_t length);
}  // namespace fwl
