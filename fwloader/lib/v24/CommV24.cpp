/*
 * Moves bytes and frames over the current serial link in raw, summed and fast form. Receiving has
 * two paths. ReceiveBlock and PollBlock fetch a block of known length byte by byte through
 * V24RdChars, straight into the caller's buffer. RcvReady and ReadMsg instead assemble a frame in
 * rxBuf from bytes drained off the port into inBuf, so bytes held there are no longer visible to
 * the block path. After RcvReady returns true, ReadMsg must take the frame before the next one is
 * gathered.
 */
#include "CommV24.h"

#include <cstring>

#include <poll.h>

#include "FwlCore.h"
#include "V24Driver.h"

namespace {

// Adds modulo 256: 0xF0 and 0x20 make 0x110, which gives 0x10.
uint8_t Sum(const uint8_t* p, size_t n)
{
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<uint8_t>(s);
}

}  // namespace

// ---- raw -------------------------------------------------------------------------------------

short C_CommV24::WriteFrame(const uint8_t* frame, uint16_t length, short* sent)
{
    *sent = 0;
    // The pointer is null while no link is open, and sending then fails with the ordinary send
    // error.
    qzplatform::SerialPort* port = fwl::v24CurHandle;
    if (!port) return static_cast<short>(COMM_ERR_SEND);
    const long n = port->Write(frame, length);
    if (n < 0) return static_cast<short>(COMM_ERR_SEND);  // the write failed: reported, not hidden
    *sent = static_cast<short>(n);
    // A partial write is an error too, but sent still tells how many bytes went out.
    return n < length ? static_cast<short>(COMM_ERR_SEND) : 0;
}

short C_CommV24::Send(const uint8_t* data, uint16_t length, short* sent, uint32_t)
{
    if (length == kCommRepeatLastFrame) {  // the serial link cannot send its last frame again
        *sent = 0;
        return 0;
    }
    return WriteFrame(data, length, sent);
}

short C_CommV24::ReadBlockBytes(C_Timer& timer, uint16_t timeoutMs)
{
    short result = 0;
    while (rcvCount < rcvLen && result == 0 && !timer.Expired()) {
        uint32_t got = 0;
        int16_t err = 0;
        // Zero means the byte is not there yet. The loop asks again without sleeping until the
        // timer runs out.
        if (V24RdChars(fwl::v24CurPort, rcvPos, 1, &got, &err) == 0) continue;
        if (err != 0) {
            result = static_cast<short>(COMM_ERR_RECEIVE);
        } else if (got == 1) {
            ++rcvPos;
            ++rcvCount;
            timer.Start(timeoutMs);  // the time-out is the gap before each byte
        }
    }
    return result;
}

short C_CommV24::ReceiveBlock(uint8_t* buffer, uint16_t length, short* received, uint32_t, uint8_t blocking,
                              uint16_t timeoutMs)
{
    rcvCount = 0;
    rcvLen = length;
    rcvPos = buffer;
    C_Timer timer;
    timer.Start(timeoutMs);
    // Without blocking, the call just records where the block goes and how long it is; PollBlock
    // then collects the bytes, and received is not written here. The buffer must therefore stay
    // valid until polling ends.
    if (blocking == 0) return 0;
    short result = ReadBlockBytes(timer, timeoutMs);
    // A port error found earlier is kept; a short block without one means that the timer ran out.
    if (rcvCount != rcvLen && result == 0) result = static_cast<short>(COMM_ERR_RECEIVE_TIMEOUT);
    *received = static_cast<short>(rcvCount);
    return result;
}

// Takes at most one byte per call and returns true while more are needed. With a byte queued each
// time, an 8-byte block gives true seven times and false on the eighth call.
bool C_CommV24::PollBlock(short* error, short* received)
{
    bool busy = true;
    *error = 0;
    if (rcvCount < rcvLen) {
        uint32_t got = 0;
        int16_t err = 0;
        if (V24RdChars(fwl::v24CurPort, rcvPos, 1, &got, &err) != 0) {
            if (err != 0) {
                *error = static_cast<short>(COMM_ERR_RECEIVE);
                busy = false;
            } else if (got == 1) {
                ++rcvPos;
                ++rcvCount;
            }
        }
    }
    if (rcvCount == rcvLen) busy = false;
    *received = static_cast<short>(rcvCount);
    return busy;
}

bool C_CommV24::RcvReady(short* error)
{
    *error = 0;
    return false;
}

void C_CommV24::ReadMsg(uint8_t*, uint16_t* length) { *length = 0; }

// ---- normal frame ------------------------------------------------------------------------------

short C_CommV24Chk::Send(const uint8_t* data, uint16_t length, short* sent, uint32_t)
{
    *sent = 0;
    // Checked before the copy, because the stack buffer has room for just 15 payload bytes and the
    // sum.
    if (length > kMaxPayload) return static_cast<short>(COMM_ERR_SEND);
    uint8_t frame[kMaxPayload + 1];
    std::memcpy(frame, data, length);
    frame[length] = Sum(data, length);
    // The sum byte counts in sent: a payload of 8 reports 9.
    return WriteFrame(frame, static_cast<uint16_t>(length + 1), sent);
}

short C_CommV24Chk::ReceiveBlock(uint8_t* buffer, uint16_t length, short* received, uint32_t, uint8_t blocking,
                                 uint16_t timeoutMs)
{
    rcvCount = 0;
    rcvLen = length;
    rcvPos = buffer;
    // Puts PollBlock back in its payload phase; a value left from the previous block would make it
    // take the first payload byte as a sum.
    payloadDone = 0;
    C_Timer timer;
    timer.Start(timeoutMs);
    if (blocking == 0) return 0;
    short result = ReadBlockBytes(timer, timeoutMs);
    // The sum is awaited only after a complete payload; received counts the payload without it.
    if (rcvCount == rcvLen && result == 0) {
        // The checksum byte, within what is left of the last byte's time-out.
        const uint8_t sum = Sum(buffer, rcvCount);
        uint8_t check = 0;
        uint32_t got = 0;
        int16_t err = 0;
        bool came = false;
        while (!timer.Expired()) {
            if (V24RdChars(fwl::v24CurPort, &check, 1, &got, &err) == 0) continue;
            if (err != 0 || got == 1) {
                came = err == 0;
                break;
            }
        }
        if (err != 0)
            result = err;
        else if (came)
            result = check != sum ? static_cast<short>(COMM_ERR_CHECKSUM) : 0;
        else
            result = static_cast<short>(COMM_ERR_RECEIVE_TIMEOUT);
    }
    if (rcvCount != rcvLen && result == 0) result = static_cast<short>(COMM_ERR_RECEIVE_TIMEOUT);
    *received = static_cast<short>(rcvCount);
    return result;
}

// Works in two phases kept apart by payloadDone. The call that completes the payload still returns
// true, and later calls look for the sum byte, so an 8-byte payload needs at least nine calls.
bool C_CommV24Chk::PollBlock(short* error, short* received)
{
    if (payloadDone == 0) {
        const bool busy = C_CommV24::PollBlock(error, received);
        if (busy) return true;
        if (*error != 0) return false;
        payloadDone = 1;
        return true;
    }
    *error = 0;
    *received = static_cast<short>(rcvCount);
    uint8_t check = 0;
    uint32_t got = 0;
    int16_t err = 0;
    if (V24RdChars(fwl::v24CurPort, &check, 1, &got, &err) == 0) return true;
    if (err != 0) {
        *error = err;
        return false;
    }
    if (got != 1) return true;
    // rcvPos has moved past the last byte, so stepping back by rcvCount finds the start of the
    // caller's buffer.
    const uint8_t sum = Sum(rcvPos - rcvCount, rcvCount);
    if (check != sum) *error = static_cast<short>(COMM_ERR_CHECKSUM);
    return false;
}

bool C_CommV24Chk::ReadFrameByte(uint8_t& byte)
{
    if (rxIndex >= kRxSize) rxIndex = 0;  // read on past a complete frame: start afresh
    // Clearing the sum here covers frames dropped through Reset, which sets the index alone.
    if (rxIndex == 0) rxSum = 0;
    // Bytes kept from before the port was opened again (or purged) are gone with its queue.
    if (inPurges != fwl::v24Purges) {
        inPos = inEnd = 0;
        inPurges = fwl::v24Purges;
    }
    if (inPos == inEnd) {
        qzplatform::SerialPort* port = fwl::v24CurHandle;
        const long n = port ? port->Read(inBuf, sizeof inBuf) : 0;
        inPos = 0;
        // No port, an empty queue and a failed read all leave nothing kept, and the caller sees
        // that no byte came.
        inEnd = n > 0 ? static_cast<uint16_t>(n) : 0;
        if (inEnd == 0) return false;
    }
    byte = inBuf[inPos++];
    return true;
}

bool C_CommV24Chk::AddFrameByte(uint8_t byte, bool sumByte, short* error)
{
    // The index is in range because ReadFrameByte, called before this, wraps it at kRxSize.
    rxBuf[rxIndex] = byte;
    bool ready = false;
    if (!sumByte) {
        rxSum = static_cast<uint8_t>(rxSum + byte);
    } else {
        // A wrong sum still completes the frame: the caller gets true together with the error, and
        // the frame has to be taken or reset as usual.
        if (byte != rxSum) *error = static_cast<short>(COMM_ERR_CHECKSUM);
        ready = true;
    }
    ++rxIndex;
    return ready;
}

bool C_CommV24Chk::RcvReady(short* error)
{
    *error = 0;
    uint8_t byte = 0;
    while (ReadFrameByte(byte)) {
        // Indexes 0 to 7 are payload and the ninth byte is the sum. An unfinished frame stays in
        // rxBuf and is continued by the next call.
        if (AddFrameByte(byte, rxIndex >= 8, error)) return true;
    }
    return false;
}

void C_CommV24Chk::ReadMsg(uint8_t* data, uint16_t* length)
{
    // Leaves out the sum byte: nine stored bytes give a length of 8.
    if (rxIndex > 0) --rxIndex;
    std::memcpy(data, rxBuf, rxIndex);
    *length = rxIndex;
    rxIndex = 0;
    rxSum = 0;
}

// Drops the partly gathered frame but keeps the unread bytes in inBuf, which will start the next
// one.
void C_CommV24Chk::Reset() { rxIndex = 0; }

void C_CommV24Chk::WaitForData(uint32_t ms)
{
    // poll sees the port's queue and not inBuf, so waiting here would delay bytes already held.
    // Bytes from before a purge do not count.
    if (inPos != inEnd && inPurges == fwl::v24Purges) return;  // bytes are here already
    qzplatform::SerialPort* port = fwl::v24CurHandle;
    if (!port || !port->IsOpen()) return;
    struct pollfd pfd {
        port->Fd(), POLLIN, 0
    };
    poll(&pfd, 1, static_cast<int>(ms));
}

// ---- fast frame --------------------------------------------------------------------------------

short C_CommV24Fast::Send(const uint8_t* data, uint16_t length, short* sent, uint32_t)
{
    *sent = 0;
    // This class's own limit applies, 2048 - 4 = 2044, not the 15 of its base.
    if (length > kMaxPayload) return static_cast<short>(COMM_ERR_SEND);
    uint8_t frame[kRxSize];
    frame[0] = 0xBB;
    frame[1] = static_cast<uint8_t>(length & 0xFF);
    frame[2] = static_cast<uint8_t>(length >> 8);
    std::memcpy(frame + 3, data, length);
    // The sum covers the header as well: payload 01 02 goes out as BB 02 00 01 02 C0.
    frame[3 + length] = Sum(frame, 3u + length);
    return WriteFrame(frame, static_cast<uint16_t>(length + 4), sent);
}

bool C_CommV24Fast::RcvReady(short* error)
{
    *error = 0;
    uint8_t byte = 0;
    while (ReadFrameByte(byte)) {
        if (rxIndex == 0 && byte != 0xBB) continue;  // hunting for the start of a frame
        if (rxIndex == 2) {
            // The low byte is already stored and the current byte is the high one: 0x00 then 0x04
            // gives 1024.
            const uint16_t payload = static_cast<uint16_t>(byte << 8 | rxBuf[1]);
            if (payload > kMaxPayload) {
                // Longer than the receive buffer: dropped; the next start byte begins a new frame.
                rxIndex = 0;
                rxSum = 0;
                continue;
            }
            // Index of the sum byte, after three header bytes: a payload of 2 puts it at index 5.
            // The largest payload puts it at 2047, the last place in rxBuf.
            frameEnd = static_cast<uint16_t>(payload + 3);
        }
        // frameEnd is 0 before the first frame, so without the test for an index above 2 the start
        // byte would be taken as a sum.
        if (AddFrameByte(byte, rxIndex > 2 && rxIndex >= frameEnd, error)) return true;
    }
    return false;
}

void C_CommV24Fast::ReadMsg(uint8_t* data, uint16_t* length)
{
    // Removes the sum, then the three header bytes: six stored bytes give a length of 2. A frame
    // with an empty payload gives 0 and copies nothing.
    if (rxIndex > 0) --rxIndex;
    if (rxIndex > 3) {
        *length = static_cast<uint16_t>(rxIndex - 3);
        std::memcpy(data, rxBuf + 3, *length);
    } else {
        *length = 0;
    }
    rxIndex = 0;
    rxSum = 0;
}
