/*
 * Runs one object transfer at a time as a state machine. StartDownload and StartUpload only record
 * the transfer and choose a send state; the frames move when the owner calls Poll, which runs
 * Step. Step takes at most one received frame, lets HandleFrame choose the next state, and then
 * sends the frame of that state, which leads to a wait state. Data passes directly through the
 * caller's buffer or piecewise through a callback. The code compares states by range, so the
 * numeric order of T_SDO_STATE matters.
 */
#include "SdoMast.h"

#include <atomic>
#include <cstring>

#include "ByteOrder.h"
#include "FwlCore.h"

namespace fwl {
// Fills the seven unused bytes of upload segment requests; it runs on across transfers and clients
// and wraps from 255 to 0.
uint8_t SdoFillerCounter = 0;
// Callbacks get the address of this flag. In an upload it tells them that the segment is the last;
// in a download they set it to say that no more data follows. It is not cleared before a download
// callback, which therefore has to write it on each call.
int SdoEndOfData = 0;
}  // namespace fwl

using qzplatform::GetU32;
using qzplatform::PutU16;
using qzplatform::PutU32;

// With an unknown protocol channel_ stays null and errorCode is set; BeginTransfer then refuses
// before it touches the channel, and Poll, WaitForAnswer and Abort test the pointer.
C_SdoMast::C_SdoMast(T_PROTOCOL protocol, unsigned char large)
{
    Init(protocol, large);
    if (errorCode == 0) channel_ = fwl::MakeChannel(protocol, large != 0, &applStartFlag);
}

C_SdoMast::C_SdoMast(T_PROTOCOL protocol, unsigned char large, std::unique_ptr<C_Comm> channel)
{
    Init(protocol, large);
    if (errorCode == 0) channel_ = channel ? std::move(channel) : std::make_unique<C_CommUnavailable>();
}

void C_SdoMast::Init(T_PROTOCOL protocol, unsigned char large)
{
    applStartFlag = 0;
    errorCode = 0;
    state_ = SDO_IDLE;
    large_ = large;
    switch (protocol) {
    case PROT_CANOPEN:
    // Seven data bytes and the command byte make up an 8-byte CAN frame; blockSize_ counts the
    // data only.
    case PROT_CAN_ALTID: blockSize_ = 7; break;
    case PROT_V24: blockSize_ = large ? 1024 : 7; break;
    case PROT_ETHERNET: blockSize_ = 1024; break;
    case PROT_USB: blockSize_ = 62; break;
    default: errorCode = static_cast<short>(SDO_ERR_BAD_PROTOCOL); break;
    }
    protocol_ = static_cast<uint16_t>(protocol);
}

C_SdoMast::~C_SdoMast()
{
    error_ = 0;
    abortCode_ = 0;
    state_ = SDO_NONE;
    if (channelOpen_) CloseChannel();
}

short C_SdoMast::BeginTransfer(uint16_t node, uint16_t index, uint8_t subindex)
{
    if (errorCode != 0) return errorCode;
    channel_->Reset();
    // Finished, failed and idle states lie outside this range, so a new transfer may follow an
    // ended one without Reset.
    if (state_ >= SDO_SEND_INIT_UPLOAD && state_ <= SDO_WAIT_LAST_SEG) return static_cast<short>(SDO_ERR_BUSY);
    if (protocol_ == PROT_CAN_ALTID) {
        // Node 5 gives 0x12F for requests and 0x32A for responses here, and 0x605 and 0x585 in the
        // other branch.
        requestCobId_ = static_cast<uint16_t>(0x107 + 8 * node);
        responseCobId_ = static_cast<uint16_t>(0x302 + 8 * node);
    } else {
        requestCobId_ = static_cast<uint16_t>(0x600 + node);
        responseCobId_ = static_cast<uint16_t>(0x580 + node);
    }
    index_ = index;
    subindex_ = subindex;
    return 0;
}

void C_SdoMast::UseCallback(C_VT_Xld* owner, T_PLAIN_CALLBACK callback)
{
    callbackMode_ = 1;
    if (callback) {
        callback_ = callback;
        useOwner_ = 0;
    } else {
        this->owner = owner;
        useOwner_ = 1;
    }
}

short C_SdoMast::StartDownload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, uint16_t node, uint16_t index,
                               uint8_t subindex, uint32_t size, uint8_t* data, uint32_t flags)
{
    if (short refused = BeginTransfer(node, index, subindex)) return refused;
    short result = 0;
    // A size of 0 selects callback mode even without the flag, as long as there is someone to
    // call. Without a callback, more than four bytes are refused even when data is given, and the
    // state stays as it was.
    if (((flags & SDO_FLAG_CALLBACK) || size == 0) && (callback || owner)) {
        UseCallback(owner, callback);
        buffer_ = data;
        state_ = SDO_SEND_INIT_DOWNLOAD;
    } else if (data && size <= 4) {
        // A buffer download is expedited: it carries at most four bytes.
        callbackMode_ = 0;
        buffer_ = data;
        state_ = SDO_SEND_EXP_DOWNLOAD;
    } else {
        result = static_cast<short>(SDO_ERR_NO_DATA);
    }
    if (flags & SDO_FLAG_SIZE_INDICATED) sizeIndicated_ = 1;
    position_ = 0;
    size_ = size;
    responseToggle_ = 0;
    requestToggle_ = 0;
    return result;
}

short C_SdoMast::StartUpload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, uint16_t node, uint16_t index,
                             uint8_t subindex, uint32_t capacity, uint8_t* buffer, uint32_t flags)
{
    // The state is set last, so a refused start leaves nothing for Poll to send. In callback mode
    // the buffer is still needed, as each piece is put there before the call, and it must hold 8
    // bytes because a short value is padded to that length.
    if (short refused = BeginTransfer(node, index, subindex)) return refused;
    position_ = 0;
    size_ = 0;
    if ((flags & SDO_FLAG_CALLBACK) && (callback || owner)) {
        UseCallback(owner, callback);
    } else if (buffer) {
        callbackMode_ = 0;
    } else {
        return static_cast<short>(SDO_ERR_NO_DATA);
    }
    buffer_ = buffer;
    capacity_ = capacity;
    responseToggle_ = 0;
    requestToggle_ = 0;
    state_ = SDO_SEND_INIT_UPLOAD;
    return 0;
}

// Drops the transfer on this side only: the device gets no abort frame. Use Abort to tell it.
void C_SdoMast::Reset()
{
    callbackMode_ = 0;
    callback_ = nullptr;
    useOwner_ = 0;
    progress_ = 0;
    lastSegmentLength_ = 0;
    buffer_ = nullptr;
    position_ = 0;
    size_ = 0;
    sizeIndicated_ = 0;
    responseToggle_ = 0;
    requestToggle_ = 0;
    error_ = 0;
    abortCode_ = 0;
    state_ = SDO_IDLE;
    if (channelOpen_) CloseChannel();
}

void C_SdoMast::Abort()
{
    if (!channel_) return;
    channel_->Reset();
    if (state_ >= SDO_SEND_INIT_UPLOAD && state_ <= SDO_WAIT_LAST_SEG) {
        // The frame is sent directly instead of through Step, because Reset below returns the
        // state to idle. It must be built before index_ and subindex_ are cleared, as it names the
        // object.
        PrepareAbort(SDO_ABORT_BY_OWNER);
        short sent = 0;
        channel_->Send(abortFrame_, 8, &sent, 0);
    }
    if (channelOpen_) CloseChannel();
    requestCobId_ = responseCobId_ = 0;
    index_ = 0;
    subindex_ = 0;
    // Reset clears the abort code, so it is carried over for a later GetAbortCode.
    uint32_t keptAbortCode = abortCode_;
    Reset();
    abortCode_ = keptAbortCode;
}

int C_SdoMast::Poll(short* error, uint32_t* count)
{
    // The request is shared by the clients: the first one with a channel that polls takes it and
    // clears it.
    if (channel_ && fwl::ResendRequest != 0) {
        short sent = 0;
        channel_->Send(abortFrame_, kCommRepeatLastFrame, &sent, 0);
        fwl::ResendRequest = 0;
    }
    if (channel_) Step();
    // Taken after Step, so the poll that completes a transfer already returns 0. An error is
    // reported by one poll only and is cleared even if the caller passes no pointer for it.
    int busy = state_ >= SDO_SEND_INIT_UPLOAD && state_ <= SDO_WAIT_LAST_SEG;
    if (count) *count = progress_;
    if (error) *error = error_;
    error_ = 0;
    return busy;
}

void C_SdoMast::WaitForAnswer(uint32_t ms)
{
    if (ms == 0 || !channel_) return;
    // Send states are left out because the next Poll has a frame to send at once.
    if (state_ >= SDO_WAIT_INIT_UPLOAD && state_ <= SDO_WAIT_LAST_SEG) channel_->WaitForData(ms);
}

bool C_SdoMast::GetAbortCode(uint32_t* code)
{
    *code = abortCode_;
    if (abortCode_ != 0) {
        abortCode_ = 0;
        return true;
    }
    return false;
}

void C_SdoMast::OpenChannel()
{
    channelOpen_ = 0;
    // These protocols have no objects to open. channelOpen_ stays 0, so Step comes here again on
    // each poll of a transfer and no Close follows at the end.
    if (protocol_ == PROT_V24 || protocol_ == PROT_ETHERNET || protocol_ == PROT_USB) return;
    short result = channel_->OpenObjects(requestCobId_, responseCobId_);
    if (result == 0) {
        channelOpen_ = 1;
    } else {
        error_ = result;
        state_ = SDO_OPEN_FAILED;
    }
}

void C_SdoMast::CloseChannel()
{
    if (channel_) channel_->Close();
    channelOpen_ = 0;
}

// Only builds the frame and selects the state; SendStateFrame sends it, in the same Step when the
// cause was a received frame.
void C_SdoMast::PrepareAbort(uint32_t code)
{
    abortFrame_[0] = 0x80;
    PutU16(abortFrame_ + 1, index_);
    abortFrame_[3] = subindex_;
    PutU32(abortFrame_ + 4, code);
    state_ = SDO_SEND_ABORT;
}

// On failure the state is already SDO_ERROR, so callers may move to their wait state only when
// this returns true.
bool C_SdoMast::SendFrame(const uint8_t* frame, uint16_t length)
{
    short sent = 0;
    short result = channel_->Send(frame, length, &sent, 0);
    if (result != 0) {
        error_ = result;
        state_ = SDO_ERROR;
        return false;
    }
    return true;
}

void C_SdoMast::CallData(uint16_t length, int last)
{
    // The callback gets a copy of the length, so what it writes there has no effect in an upload.
    unsigned short len = length;
    fwl::SdoEndOfData = last;
    if (useOwner_) {
        if (owner) owner->CallBack(buffer_, &len, &fwl::SdoEndOfData, 0);
    } else if (callback_) {
        callback_(buffer_, &len, &fwl::SdoEndOfData, 0);
    }
}

void C_SdoMast::Step()
{
    if (state_ >= SDO_SEND_INIT_UPLOAD && state_ <= SDO_WAIT_LAST_SEG) {
        if (!channelOpen_) {
            OpenChannel();
            if (state_ == SDO_OPEN_FAILED) return;
        }
        short rcvError = 0;
        if (state_ >= SDO_WAIT_INIT_UPLOAD && state_ <= SDO_WAIT_LAST_SEG && channel_->RcvReady(&rcvError)) {
            if (rcvError != 0) {
                // The channel's error is kept with its sign, -2 as 0xFFFFFFFE, for GetAbortCode,
                // while the device is sent SDO_ABORT_RECEIVE_ERROR.
                abortCode_ = static_cast<uint32_t>(static_cast<int32_t>(rcvError));
                PrepareAbort(SDO_ABORT_RECEIVE_ERROR);
                channel_->Reset();
            } else {
                receivedLength_ = 0;
                channel_->ReadMsg(&received_.cmd, &receivedLength_);
                if (receivedLength_ > sizeof(SdoFrame)) receivedLength_ = sizeof(SdoFrame);
                // An empty message must not get through: HandleUploadSegment subtracts 1 from the
                // length.
                if (receivedLength_ != 0) HandleFrame();
            }
        }
    }
    // Tested afresh because the frame just handled may have led to a send state; answer and next
    // request then share one poll. The reset drops leftover input before the new request goes out.
    if (state_ >= SDO_SEND_INIT_UPLOAD && state_ <= SDO_SEND_ABORT) {
        channel_->Reset();
        SendStateFrame();
    }
    if (state_ >= SDO_DONE && channelOpen_) CloseChannel();
}

void C_SdoMast::SendStateFrame()
{
    uint8_t* f = txFrame_;
    switch (state_) {
    case SDO_SEND_INIT_UPLOAD:
        std::memset(f, 0, 8);
        f[0] = 0x40;
        PutU16(f + 1, index_);
        f[3] = subindex_;
        if (SendFrame(f, 8)) state_ = SDO_WAIT_INIT_UPLOAD;
        break;
    case SDO_SEND_UPLOAD_SEG:
        // Requests alternate between 0x60 and 0x70. The toggle flips before the answer comes,
        // while responseToggle_ keeps the value of this request until its answer is accepted.
        f[0] = static_cast<uint8_t>(0x60 | (requestToggle_ << 4));
        requestToggle_ ^= 1;
        for (int i = 1; i <= 7; ++i) f[i] = fwl::SdoFillerCounter++;
        if (SendFrame(f, 8)) state_ = SDO_WAIT_UPLOAD_SEG;
        break;
    case SDO_SEND_EXP_DOWNLOAD: {
        // n is the number of unused data bytes: 3 bytes give n = 1 and command 0x27, 4 bytes give
        // 0x23.
        uint32_t n = (4 - size_) & 3;
        std::memset(f, 0, 8);
        f[0] = static_cast<uint8_t>(0x23 + 4 * n);
        PutU16(f + 1, index_);
        f[3] = subindex_;
        for (position_ = 0; position_ < 4; ++position_) f[4 + position_] = position_ < size_ ? buffer_[position_] : 0;
        if (SendFrame(f, 8)) {
            progress_ = 0;
            state_ = SDO_WAIT_EXP_DOWNLOAD;
        }
        break;
    }
    case SDO_SEND_INIT_DOWNLOAD:
        lastSegment_ = 0;
        f[0] = sizeIndicated_ ? 0x21 : 0x20;
        PutU16(f + 1, index_);
        f[3] = subindex_;
        PutU32(f + 4, size_);
        if (SendFrame(f, 8)) {
            progress_ = 0;
            lastSegmentLength_ = 0;
            // The size is already in the frame. Making both equal lets the first segment ask the
            // callback for data.
            if (callbackMode_) size_ = position_ = 0;
            state_ = SDO_WAIT_INIT_DOWNLOAD;
        }
        break;
    case SDO_SEND_DOWNLOAD_SEG: {
        uint8_t cmd = static_cast<uint8_t>(requestToggle_ << 4);
        requestToggle_ ^= 1;
        // The callback may deliver more than one block. With a block size of 7, 16 bytes go out as
        // 7, 7 and 2 before it is asked again.
        if (position_ == size_) {
            unsigned short len = 0;
            if (useOwner_) {
                if (owner) owner->CallBack(buffer_, &len, &fwl::SdoEndOfData, 0);
            } else if (callback_) {
                callback_(buffer_, &len, &fwl::SdoEndOfData, 0);
            }
            position_ = 0;
            size_ = len;
        }
        uint32_t count = size_ - position_;
        // A block that is exactly full counts as the rest too, so the end mark travels with it and
        // no empty segment has to follow.
        bool rest = count <= blockSize_;
        if (rest) {
            if (fwl::SdoEndOfData != 0) lastSegment_ = 1;
        } else {
            count = blockSize_;
        }
        cmd |= lastSegment_;
        if (count) std::memcpy(f + 1, buffer_ + position_, count);
        position_ += count;
        lastSegmentLength_ = count;
        uint16_t length;
        if (!large_) {
            // Short frames keep their full length and carry the number of unused bytes in bits 1
            // to 3: 2 of 7 bytes as the last segment with toggle 0 give 0x0B. Large frames show
            // the count by their length.
            cmd |= static_cast<uint8_t>((blockSize_ - count) << 1);
            std::memset(f + 1 + count, 0, 7 - count);
            length = static_cast<uint16_t>(blockSize_ + 1);
        } else {
            length = static_cast<uint16_t>(count + 1);
        }
        f[0] = cmd;
        if (rest) position_ = size_ = 0;
        if (SendFrame(f, length)) state_ = lastSegment_ ? SDO_WAIT_LAST_SEG : SDO_WAIT_DOWNLOAD_SEG;
        break;
    }
    case SDO_SEND_ABORT:
        if (SendFrame(abortFrame_, 8)) {
            error_ = static_cast<short>(SDO_ERR_ABORT_SENT);
            state_ = SDO_ERROR;
        }
        break;
    default: break;
    }
}

void C_SdoMast::HandleFrame()
{
    const uint8_t cmd = received_.cmd;
    const uint8_t* body = received_.body;  // body[0] is byte 1 of the frame
    const int specifier = cmd >> 5;
    // A shorter frame leaves old bytes in received_, so the object and the data word are read only
    // from 8 bytes up.
    const bool sameObject = receivedLength_ >= 8 && (body[0] | body[1] << 8) == index_ && body[2] == subindex_;
    const uint32_t word = receivedLength_ >= 8 ? GetU32(body + 3) : 0;
    if (specifier <= 3) {
        if (!AnswersTheRequest(sameObject)) {
            // An answer to no request that waits: the answer taken last once more (a bus may
            // deliver a frame twice) is passed over; anything else ends the transfer, a segment
            // answer of the right kind with the toggle's abort.
            if (RepeatsTheLastAnswer()) return;
            const bool segmentAnswer =
                (specifier == 0 && state_ == SDO_WAIT_UPLOAD_SEG) ||
                (specifier == 1 && (state_ == SDO_WAIT_DOWNLOAD_SEG || state_ == SDO_WAIT_LAST_SEG));
            PrepareAbort(segmentAnswer ? SDO_ABORT_TOGGLE : SDO_ABORT_UNEXPECTED);
            return;
        }
        std::memcpy(&lastAnswer_, &received_, receivedLength_);
        lastAnswerLength_ = receivedLength_;
    }
    switch (specifier) {
    case 2:  // initiate upload response
        if (cmd & 0x02) {
            // Bits 2 and 3 give the unused bytes when bit 0 is set: 0x4B means 4 - 2 = 2 bytes.
            // Without bit 0 all four are taken.
            uint32_t count = (cmd & 0x01) ? 4 - ((cmd >> 2) & 3) : 4;
            if (!callbackMode_) {
                for (uint32_t i = 0; i < count && position_ < capacity_; ++i) buffer_[position_++] = body[3 + i];
                for (uint32_t i = position_; i < capacity_; ++i) buffer_[i] = 0;
            } else {
                std::memcpy(buffer_, body + 3, count);
                for (uint32_t i = count; i < 8; ++i) buffer_[i] = 0;
                position_ += count;
                CallData(static_cast<uint16_t>(count), 1);
            }
            state_ = SDO_DONE;
        } else {
            position_ = 0;
            responseToggle_ = requestToggle_ = 0;
            if (cmd & 0x01) {
                size_ = word;
                // Only a direct upload must fit whole; a callback takes the data in pieces. A
                // size_ of 0 means that the device named none, which switches off the length
                // checks of the segments.
                if (!callbackMode_ && size_ > capacity_) {
                    size_ = 0;
                    PrepareAbort(SDO_ABORT_TOO_LONG);
                } else {
                    state_ = SDO_SEND_UPLOAD_SEG;
                }
            } else {
                size_ = 0;
                state_ = SDO_SEND_UPLOAD_SEG;
            }
        }
        progress_ = position_;
        break;
    case 0: HandleUploadSegment(); break;
    case 3:  // initiate download response
        if (word == 0 || word == SDO_APPL_START) {
            // The address of the flag is handed out by the constructor and ApplStartFlagAddress,
            // hence the atomic store. An ordinary answer of 0 clears it again.
            std::atomic_ref<int>(applStartFlag).store(word == SDO_APPL_START ? 1 : 0);
            state_ = state_ == SDO_WAIT_EXP_DOWNLOAD ? SDO_DONE : SDO_SEND_DOWNLOAD_SEG;
        } else if (state_ == SDO_WAIT_EXP_DOWNLOAD) {
            error_ = static_cast<short>(SDO_ERR_REFUSED);
            state_ = SDO_ERROR;
        } else {
            PrepareAbort(SDO_ABORT_UNEXPECTED);
        }
        progress_ = position_;
        break;
    case 1:  // download segment response
        responseToggle_ ^= 1;
        // Counted only now, so the progress covers bytes the device has acknowledged.
        progress_ += lastSegmentLength_;
        if (state_ == SDO_WAIT_LAST_SEG) {
            FinishTransfer();
        } else {
            state_ = SDO_SEND_DOWNLOAD_SEG;
        }
        break;
    case 4:  // abort from the device
        abortCode_ = word;
        // The device's code 0x06090011 gives 0x2020 + 0x11 = 0x2031; the full code stays available
        // through GetAbortCode.
        error_ = static_cast<short>(SDO_ERR_DEVICE_ABORT + (abortCode_ & 0xFF));
        state_ = SDO_ERROR;
        break;
    default:  // 5, 6, 7: not for us
        break;
    }
}

bool C_SdoMast::AnswersTheRequest(bool sameObject) const
{
    // Segment answers name no object, so bit 4 is all that ties them to their request.
    const bool toggleFits = ((received_.cmd >> 4) & 1) == responseToggle_;
    switch (received_.cmd >> 5) {
    case 0: return state_ == SDO_WAIT_UPLOAD_SEG && toggleFits;
    case 1: return (state_ == SDO_WAIT_DOWNLOAD_SEG || state_ == SDO_WAIT_LAST_SEG) && toggleFits;
    case 2: return state_ == SDO_WAIT_INIT_UPLOAD && sameObject;
    case 3: return (state_ == SDO_WAIT_EXP_DOWNLOAD || state_ == SDO_WAIT_INIT_DOWNLOAD) && sameObject;
    default: return false;
    }
}

// Asked only after AnswersTheRequest has said no, so a fitting answer that equals the one before
// is still taken.
bool C_SdoMast::RepeatsTheLastAnswer() const
{
    return lastAnswerLength_ != 0 && receivedLength_ == lastAnswerLength_ &&
           std::memcmp(&received_, &lastAnswer_, receivedLength_) == 0;
}

void C_SdoMast::HandleUploadSegment()
{
    const uint8_t cmd = received_.cmd;
    const uint8_t* data = received_.body;
    responseToggle_ ^= 1;
    // Command 0x0B holds 5 unused bytes, so 7 - 5 = 2 bytes are data.
    uint32_t count = large_ ? receivedLength_ - 1u : 7u - ((cmd >> 1) & 7);
    // A short message (a CAN message may carry fewer than 8 bytes) brings no more data than it
    // holds: the rest of the receive buffer is left from an earlier frame.
    if (count > receivedLength_ - 1u) count = receivedLength_ - 1u;
    if (size_ != 0 && position_ + count > size_) {
        PrepareAbort(SDO_ABORT_TOO_LONG);
        return;
    }
    const bool complete = cmd & 0x01;
    if (!callbackMode_) {
        // The data gathers in the caller's buffer.
        if (count > capacity_ - position_) count = capacity_ - position_;
        std::memcpy(buffer_ + position_, data, count);
        position_ += count;
        progress_ = position_;
    } else {
        // Each segment goes to the callback from the start of the buffer.
        if (count > capacity_) count = capacity_;
        std::memcpy(buffer_, data, count);
        position_ += count;
        progress_ += count;
        if (!large_)
            for (uint32_t i = count; i < 8 && i < capacity_; ++i) buffer_[i] = 0;
    }
    // Checked before the callback runs, so a transfer of the wrong length is never announced to it
    // as complete.
    if (complete && size_ != 0 && position_ != size_) {
        PrepareAbort(SDO_ABORT_LENGTH_MISMATCH);
        return;
    }
    if (callbackMode_) CallData(static_cast<uint16_t>(count), complete ? 1 : 0);
    if (complete)
        FinishTransfer();
    else
        state_ = SDO_SEND_UPLOAD_SEG;
}

// progress_ is kept, so Poll still reports the final count, and SDO_DONE makes Step close the
// channel.
void C_SdoMast::FinishTransfer()
{
    buffer_ = nullptr;
    position_ = size_ = 0;
    responseToggle_ = requestToggle_ = 0;
    state_ = SDO_DONE;
}
