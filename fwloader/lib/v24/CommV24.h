// The serial channels: raw bytes, the normal frame (payload and a sum) and the fast frame
// (0xBB, 16-bit length, payload, sum), on the port of the serial link.
#pragma once

#include <cstdint>

#include "Comm.h"

class C_Timer;

// Raw bytes without framing; the base of the framed channels.
class C_CommV24 : public C_Comm {
public:
    short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved) override;
    short ReceiveBlock(uint8_t* buffer, uint16_t length, short* received, uint32_t reserved, uint8_t blocking,
                       uint16_t timeoutMs) override;
    bool PollBlock(short* error, short* received) override;
    // Raw bytes form no messages: none is ever ready (without an error) and none is read; the
    // bytes are taken as blocks of known length. The framed channels override both.
    bool RcvReady(short* error) override;
    void ReadMsg(uint8_t* data, uint16_t* length) override;

protected:
    // Writes a whole frame on the port of the link; 0, or 0x8003 when it did not all go out.
    static short WriteFrame(const uint8_t* frame, uint16_t length, short* sent);
    // Reads the bytes of the block under way until all have come, the port fails (0x8007) or the
    // timer runs out; each byte restarts the timer. 0 or the port's error.
    short ReadBlockBytes(C_Timer& timer, uint16_t timeoutMs);
};

// The normal link: a frame is the payload (8 bytes from the SDO client) and its sum.
class C_CommV24Chk : public C_CommV24 {
public:
    static constexpr uint16_t kMaxPayload = 15;
    static constexpr uint16_t kRxSize = 2048;

    short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved) override;
    short ReceiveBlock(uint8_t* buffer, uint16_t length, short* received, uint32_t reserved, uint8_t blocking,
                       uint16_t timeoutMs) override;
    bool PollBlock(short* error, short* received) override;
    bool RcvReady(short* error) override;
    void ReadMsg(uint8_t* data, uint16_t* length) override;
    void Reset() override;
    void WaitForData(uint32_t ms) override;

protected:
    // The next byte of a frame without waiting; false when none has come. The bytes come from one
    // read of all that the port holds, kept for the calls that follow; a frame that has filled
    // the buffer is dropped first, and a new frame starts its sum afresh.
    bool ReadFrameByte(uint8_t& byte);
    // Stores a byte of the frame: a byte before the sum adds to it, the sum byte (sumByte) ends
    // the frame and is checked. True when the frame is complete.
    bool AddFrameByte(uint8_t byte, bool sumByte, short* error);

    uint8_t rxBuf[kRxSize] = {};
    uint16_t rxIndex = 0;
    uint8_t rxSum = 0;
    uint8_t payloadDone = 0;

private:
    // What the last read of the port brought and the frame receive has not taken yet: the head
    // of the port's queue, in the order the bytes came.
    static constexpr uint16_t kInSize = 4096;
    uint8_t inBuf[kInSize] = {};
    uint16_t inPos = 0;
    uint16_t inEnd = 0;
    uint32_t inPurges = 0;  // the port's purge count the kept bytes belong to
};

// The fast link: 0xBB, payload length (low byte first), payload, sum of everything before it.
class C_CommV24Fast : public C_CommV24Chk {
public:
    static constexpr uint16_t kMaxPayload = kRxSize - 4;

    short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved) override;
    bool RcvReady(short* error) override;
    void ReadMsg(uint8_t* data, uint16_t* length) override;

protected:
    uint16_t frameEnd = 0;
};
