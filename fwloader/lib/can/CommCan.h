// The CAN channel: the SDO client's frames as CAN messages of up to 8 data bytes, through one
// receive and one send object of the bound adapter, opened for each transfer.
#pragma once

#include <cstdint>

#include "Comm.h"

class C_CommCan : public C_Comm {
public:
    C_CommCan() = default;
    ~C_CommCan() override;
    C_CommCan(const C_CommCan&) = delete;
    C_CommCan& operator=(const C_CommCan&) = delete;

    // Opens the adapter objects: messages go out with sendId, the receive object takes rcvId.
    // 0, or 0xA001 when the channel is open already or the adapter refuses an object.
    short Open(uint16_t sendId, uint16_t rcvId);
    short OpenObjects(uint16_t requestId, uint16_t responseId) override { return Open(requestId, responseId); }

    void Close() override;
    short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved) override;
    short ReceiveBlock(uint8_t* buffer, uint16_t length, short* received, uint32_t reserved, uint8_t blocking,
                       uint16_t timeoutMs) override;
    bool PollBlock(short* error, short* received) override;
    bool RcvReady(short* error) override;
    void ReadMsg(uint8_t* data, uint16_t* length) override;

    int16_t ReceiveObject() const { return rcvObj; }
    int16_t SendObject() const { return sndObj; }

private:
    // Takes one received message into the pending block; at most 8 data bytes and no more than
    // the block still needs.
    void TakeMessage();
    bool AdapterError() const;

    uint16_t sndId = 0;
    int16_t rcvObj = -1;
    int16_t sndObj = -1;
};
