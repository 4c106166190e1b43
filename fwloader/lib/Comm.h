// The transport channel through which the SDO client talks to the device, and the
// codes of the channel class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Fwldrdll.h"

// Codes of the channel class.
enum : uint16_t {
    COMM_ERR_NOT_OPEN = 0x8001,
    COMM_ERR_NOT_INITIALIZED = 0x8002,
    COMM_ERR_SEND = 0x8003,
    COMM_ERR_SEND_TIMEOUT = 0x8004,
    COMM_ERR_RECEIVE_TIMEOUT = 0x8005,
    COMM_ERR_RECEIVE = 0x8007,
    COMM_ERR_CHECKSUM = 0x8008,
};

// Length that asks a channel to send its previous frame again.
constexpr uint16_t kCommRepeatLastFrame = 0xFFFF;

// A transport channel; it moves bytes and knows nothing of SDO frames. A base operation that a
// channel does not override fails with COMM_ERR_NOT_INITIALIZED (a receive reports it as its
// error and delivers nothing), so that a missing operation can never pass for a success. Close,
// Reset and WaitForData have nothing to report and do nothing.
class C_Comm {
public:
    virtual ~C_Comm() = default;
    virtual void Close() {}
    virtual short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved)
    {
        (void)data, (void)length, (void)reserved;
        if (sent) *sent = 0;
        return static_cast<short>(COMM_ERR_NOT_INITIALIZED);
    }
    virtual short ReceiveBlock(uint8_t* buffer, uint16_t length, short* received, uint32_t reserved, uint8_t blocking,
                               uint16_t timeoutMs)
    {
        (void)buffer, (void)length, (void)reserved, (void)blocking, (void)timeoutMs;
        if (received) *received = 0;
        return static_cast<short>(COMM_ERR_NOT_INITIALIZED);
    }
    // True while the block is still coming; false when it is complete or failed (*error).
    virtual bool PollBlock(short* error, short* received)
    {
        if (error) *error = static_cast<short>(COMM_ERR_NOT_INITIALIZED);
        if (received) *received = 0;
        return false;
    }
    // True when a message or an error (*error) waits.
    virtual bool RcvReady(short* error)
    {
        if (error) *error = static_cast<short>(COMM_ERR_NOT_INITIALIZED);
        return true;
    }
    virtual void ReadMsg(uint8_t* data, uint16_t* length)
    {
        (void)data;
        if (length) *length = 0;
    }
    virtual void Reset() {}
    // Waits at most ms for something to receive, and returns as soon as it has come. A channel
    // that cannot wait (or whose RcvReady waits itself) returns at once.
    virtual void WaitForData(uint32_t ms) { (void)ms; }
    // Channels that need per-transfer objects (CAN) open them here with the request and
    // response identifiers; 0 = open. The SDO client asks only the CAN channels.
    virtual short OpenObjects(uint16_t requestId, uint16_t responseId)
    {
        (void)requestId, (void)responseId;
        return static_cast<short>(COMM_ERR_NOT_INITIALIZED);
    }

protected:
    uint16_t rcvCount = 0;
    uint16_t rcvLen = 0;
    uint8_t* rcvPos = nullptr;
};

// A channel for a transport whose driver is not available in this build: every operation
// fails with "driver is not initialised" (the base operations), nothing is ever received.
class C_CommUnavailable : public C_Comm {};

namespace fwl {

// Makes the channel of a protocol. applStartFlag is the SDO client's application-start flag.
using ChannelFactory = std::function<std::unique_ptr<C_Comm>(T_PROTOCOL protocol, bool large, int* applStartFlag)>;

// Installs the factory of a protocol's channel (the transports register theirs; tests put
// their own channels in). An empty function restores the built-in choice.
void SetChannelFactory(T_PROTOCOL protocol, ChannelFactory factory);
std::unique_ptr<C_Comm> MakeChannel(T_PROTOCOL protocol, bool large, int* applStartFlag);

}  // namespace fwl
