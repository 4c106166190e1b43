// The object-transfer client: moves one value or one domain between the PC and one object
// of the boot loader (expedited and segmented download and upload, abort), one frame per poll.
#pragma once

#include <cstdint>
#include <memory>

#include "Comm.h"
#include "Fwldrdll.h"

enum T_SDO_STATE : int {
    SDO_NONE = 0,
    SDO_IDLE = 1,
    SDO_SEND_INIT_UPLOAD = 2,
    SDO_SEND_UPLOAD_SEG = 3,
    SDO_SEND_EXP_DOWNLOAD = 4,
    SDO_SEND_INIT_DOWNLOAD = 5,
    SDO_SEND_DOWNLOAD_SEG = 6,
    SDO_SEND_ABORT = 7,
    SDO_WAIT_INIT_UPLOAD = 8,
    SDO_WAIT_UPLOAD_SEG = 9,
    SDO_WAIT_EXP_DOWNLOAD = 10,
    SDO_WAIT_INIT_DOWNLOAD = 11,
    SDO_WAIT_DOWNLOAD_SEG = 12,
    SDO_WAIT_LAST_SEG = 13,
    SDO_DONE = 14,
    SDO_ERROR = 15,
    SDO_OPEN_FAILED = 16,
};

// Codes of the SDO client.
enum : uint16_t {
    SDO_ERR_ABORT_SENT = 0x2006,
    SDO_ERR_REFUSED = 0x2007,
    SDO_ERR_BUSY = 0x200B,
    SDO_ERR_NO_DATA = 0x201F,
    SDO_ERR_DEVICE_ABORT = 0x2020,  // + low byte of the device's abort code
    SDO_ERR_BAD_PROTOCOL = 0xA004,
};

constexpr uint32_t SDO_APPL_START = 0x11223344u;

// Abort codes sent by the client.
enum : uint32_t {
    SDO_ABORT_UNEXPECTED = 0x05000020u,
    SDO_ABORT_RECEIVE_ERROR = 0x05000000u,
    SDO_ABORT_TOGGLE = 0x05030000u,
    SDO_ABORT_LENGTH_MISMATCH = 0x06070010u,
    SDO_ABORT_TOO_LONG = 0x06070012u,
    SDO_ABORT_BY_OWNER = 0u,
};

// Flags of StartDownload and StartUpload.
enum : uint32_t {
    SDO_FLAG_CALLBACK = 2,
    SDO_FLAG_SIZE_INDICATED = 4,
};

// A frame as received: the command byte and a body of 2048 bytes.
struct SdoFrame {
    uint8_t cmd;
    uint8_t body[2048];
};
static_assert(sizeof(SdoFrame) == 2049);

class C_SdoBase : public C_VT_Xld {
public:
    virtual void Abort() = 0;
    virtual short StartDownload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, uint16_t node, uint16_t index,
                                uint8_t subindex, uint32_t size, uint8_t* data, uint32_t flags) = 0;
    virtual short StartUpload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, uint16_t node, uint16_t index,
                              uint8_t subindex, uint32_t capacity, uint8_t* buffer, uint32_t flags) = 0;
    virtual void Reset() {}
    virtual int Poll(short* error, uint32_t* count) = 0;
};

class C_SdoMast : public C_SdoBase {
public:
    // Creates the channel of the protocol (fwl::MakeChannel).
    C_SdoMast(T_PROTOCOL protocol, unsigned char large);
    // Uses the given channel (tests, and transports that build their channel themselves).
    C_SdoMast(T_PROTOCOL protocol, unsigned char large, std::unique_ptr<C_Comm> channel);
    ~C_SdoMast() override;
    C_SdoMast(const C_SdoMast&) = delete;
    C_SdoMast& operator=(const C_SdoMast&) = delete;

    void Abort() override;
    short StartDownload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, uint16_t node, uint16_t index, uint8_t subindex,
                        uint32_t size, uint8_t* data, uint32_t flags) override;
    short StartUpload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, uint16_t node, uint16_t index, uint8_t subindex,
                      uint32_t capacity, uint8_t* buffer, uint32_t flags) override;
    void Reset() override;
    int Poll(short* error, uint32_t* count) override;

    bool GetAbortCode(uint32_t* code);
    // While an answer of the device is awaited, waits at most ms for the channel to receive
    // something; otherwise returns at once.
    void WaitForAnswer(uint32_t ms);
    int State() const { return state_; }
    uint16_t BlockSize() const { return blockSize_; }
    uint16_t RequestCobId() const { return requestCobId_; }
    uint16_t ResponseCobId() const { return responseCobId_; }
    int* ApplStartFlagAddress() { return &applStartFlag; }
    C_Comm* Channel() { return channel_.get(); }

private:
    void Init(T_PROTOCOL protocol, unsigned char large);
    // A new transfer for the node and the object: refused with the client's own error, or while a
    // transfer runs (what the channel holds is dropped either way); else the identifiers are set.
    // 0 or the code.
    short BeginTransfer(uint16_t node, uint16_t index, uint8_t subindex);
    // Callback mode: a given plain callback wins over the owner's CallBack.
    void UseCallback(C_VT_Xld* owner, T_PLAIN_CALLBACK callback);
    void Step();
    void OpenChannel();
    void CloseChannel();
    void PrepareAbort(uint32_t code);
    void SendStateFrame();
    void HandleFrame();
    // Whether the received frame answers the request that waits for its answer: a segment answer
    // by its toggle, an initiate answer by its command and object.
    bool AnswersTheRequest(bool sameObject) const;
    // Whether the received frame is byte for byte the answer taken last.
    bool RepeatsTheLastAnswer() const;
    void HandleUploadSegment();
    // The transfer has ended without an error: the buffer is let go and the next transfer starts
    // from a clean state.
    void FinishTransfer();
    void CallData(uint16_t length, int last);
    bool SendFrame(const uint8_t* frame, uint16_t length);

    std::unique_ptr<C_Comm> channel_;
    int state_ = SDO_IDLE;
    short error_ = 0;
    uint32_t abortCode_ = 0;
    uint8_t channelOpen_ = 0;
    uint16_t requestCobId_ = 0;
    uint16_t responseCobId_ = 0;
    uint16_t index_ = 0;
    uint8_t subindex_ = 0;
    uint8_t callbackMode_ = 0;
    T_PLAIN_CALLBACK callback_ = nullptr;
    uint8_t useOwner_ = 0;
    uint8_t* buffer_ = nullptr;
    uint32_t position_ = 0;
    uint32_t size_ = 0;
    uint8_t responseToggle_ = 0;
    uint8_t requestToggle_ = 0;
    uint32_t capacity_ = 0;
    uint32_t progress_ = 0;
    uint32_t lastSegmentLength_ = 0;
    uint8_t sizeIndicated_ = 0;
    SdoFrame received_{};
    uint16_t receivedLength_ = 0;
    // The answer taken last, kept across transfers: a bus may deliver a frame twice.
    SdoFrame lastAnswer_{};
    uint16_t lastAnswerLength_ = 0;
    uint8_t abortFrame_[8] = {};
    uint8_t txFrame_[sizeof(SdoFrame)] = {};
    uint8_t lastSegment_ = 0;
    uint16_t protocol_ = 0;
    uint16_t blockSize_ = 0;
    uint8_t large_ = 0;
};

namespace fwl {
// Module-wide state of the SDO clients.
extern uint8_t SdoFillerCounter;
extern int SdoEndOfData;
}  // namespace fwl
