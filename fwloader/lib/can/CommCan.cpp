#include "CommCan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include <sys/prctl.h>

#include "CanDriver.h"
#include "FwlCore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kMaxData = 8;
constexpr uint32_t kSendWindowMs = 100;
// The adapter may copy as many bytes as its 4-bit length field says: room for all of them.
constexpr size_t kStagingSize = 16;

// The thread's timer slack (50 us by default) would stretch a pause of one frame time at the
// highest bit rates (about 110 us) to half as long again: it is narrowed once for each thread
// that polls an adapter, and stays so.
constexpr unsigned long kPauseSlackNs = 1000;

void NarrowTimerSlack()
{
    thread_local bool narrowed = false;
    if (narrowed) return;
    narrowed = true;
    prctl(PR_SET_TIMERSLACK, kPauseSlackNs, 0, 0, 0);
}

// The steady clock is the monotonic clock: sleeps until that point of it.
void SleepUntil(Clock::time_point until)
{
    NarrowTimerSlack();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

// Paces the polls of an adapter that answers at once (the port-I/O adapters, which have nothing
// to wait on): the next poll comes one frame time after the start of this one. An adapter that
// waited for a frame itself has taken that long already and is asked again at once.
void PaceFrom(Clock::time_point pollStart)
{
    const Clock::time_point next = pollStart + fwl::CanFrameTime();
    if (Clock::now() < next) SleepUntil(next);
}

bool Truth(int value) { return (value & 0xFF) != 0; }

}  // namespace

C_CommCan::~C_CommCan() { Close(); }

bool C_CommCan::AdapterError() const
{
    const CanEntryPoints& e = fwl::CanEntries;
    return e.CANError ? (e.CANError() & 0xFF) != 0 : true;
}

short C_CommCan::Open(uint16_t sendId, uint16_t rcvId)
{
    const CanEntryPoints& e = fwl::CanEntries;
    if (rcvObj != -1 || sndObj != -1) return static_cast<short>(CAN_ERR_OBJECTS);
    if (!e.CANOpenRcvObj || !e.CANOpenSndObj || !e.CANCloseObj) return static_cast<short>(CAN_ERR_OBJECTS);
    if (!Truth(e.CANOpenRcvObj(&rcvObj, rcvId, nullptr, 0, 0, 0))) {
        rcvObj = -1;
        return static_cast<short>(CAN_ERR_OBJECTS);
    }
    if (!Truth(e.CANOpenSndObj(&sndObj, sendId, 0, 0))) {
        e.CANCloseObj(rcvObj);
        rcvObj = -1;
        sndObj = -1;
        return static_cast<short>(CAN_ERR_OBJECTS);
    }
    sndId = sendId;
    return 0;
}

void C_CommCan::Close()
{
    const CanEntryPoints& e = fwl::CanEntries;
    if (rcvObj != -1) {
        if (e.CANCloseObj) e.CANCloseObj(rcvObj);
        rcvObj = -1;
    }
    if (sndObj != -1) {
        if (e.CANCloseObj) e.CANCloseObj(sndObj);
        sndObj = -1;
    }
}

short C_CommCan::Send(const uint8_t* data, uint16_t length, short* sent, uint32_t)
{
    const CanEntryPoints& e = fwl::CanEntries;
    uint16_t count = 0;
    short error = 0;
    if (length == kCommRepeatLastFrame) {  // CAN cannot send its last frame again
        *sent = 0;
        return 0;
    }
    while (count < length && error == 0) {
        const uint8_t piece = static_cast<uint8_t>(std::min<uint16_t>(length - count, kMaxData));
        C_Timer timer;
        timer.Start(kSendWindowMs);
        bool ok = false;
        bool adapterError = false;
        for (;;) {
            const Clock::time_point start = Clock::now();
            ok = e.CANWrMsg && Truth(e.CANWrMsg(sndObj, data + count, piece, sndId));
            adapterError = AdapterError();
            if (ok || adapterError || timer.Expired()) break;
            PaceFrom(start);  // a full send queue makes room as a frame leaves
        }
        if (ok)
            count = static_cast<uint16_t>(count + piece);  // sent, whatever the error says
        else if (adapterError)
            error = static_cast<short>(CAN_ERR_ADAPTER);
        else
            error = static_cast<short>(COMM_ERR_SEND_TIMEOUT);
    }
    *sent = static_cast<short>(count);
    return error;
}

void C_CommCan::TakeMessage()
{
    uint8_t staging[kStagingSize] = {};
    uint8_t len = 0;
    uint16_t id = 0, flags = 0;
    fwl::CanEntries.CANRdMsg(rcvObj, staging, &len, &id, &flags);
    const uint16_t rest = static_cast<uint16_t>(rcvLen - rcvCount);
    const uint16_t take = std::min<uint16_t>({static_cast<uint16_t>(len), kMaxData, rest});
    std::memcpy(rcvPos, staging, take);
    rcvPos += take;
    rcvCount = static_cast<uint16_t>(rcvCount + take);
}

short C_CommCan::ReceiveBlock(uint8_t* buffer, uint16_t length, short* received, uint32_t, uint8_t blocking,
                              uint16_t timeoutMs)
{
    const CanEntryPoints& e = fwl::CanEntries;
    short error = 0;
    rcvCount = 0;
    rcvLen = length;
    rcvPos = buffer;
    if (blocking == 0) return 0;
    while (rcvCount < rcvLen && error == 0) {
        C_Timer timer;
        timer.Start(timeoutMs);
        bool taken = false;
        bool adapterError = false;
        for (;;) {
            const Clock::time_point start = Clock::now();
            if (e.CANRcvReady && e.CANRdMsg && Truth(e.CANRcvReady(rcvObj))) {
                TakeMessage();
                taken = true;
            } else {
                adapterError = AdapterError();
            }
            if (taken || adapterError || timer.Expired()) break;
            PaceFrom(start);
        }
        if (!taken)
            error = static_cast<short>(adapterError ? uint16_t{CAN_ERR_ADAPTER} : uint16_t{COMM_ERR_RECEIVE_TIMEOUT});
    }
    *received = static_cast<short>(rcvCount);
    return error;
}

bool C_CommCan::PollBlock(short* error, short* received)
{
    const CanEntryPoints& e = fwl::CanEntries;
    *error = 0;
    bool busy = true;
    if (rcvCount < rcvLen) {
        const Clock::time_point start = Clock::now();
        if (e.CANRcvReady && e.CANRdMsg && Truth(e.CANRcvReady(rcvObj))) {
            TakeMessage();
        } else if (AdapterError()) {
            *error = static_cast<short>(CAN_ERR_ADAPTER);
            busy = false;
        } else {
            PaceFrom(start);
        }
    }
    if (rcvCount >= rcvLen) busy = false;
    *received = static_cast<short>(rcvCount);
    return busy;
}

bool C_CommCan::RcvReady(short* error)
{
    *error = 0;
    const CanEntryPoints& e = fwl::CanEntries;
    const Clock::time_point start = Clock::now();
    if (e.CANRcvReady && e.CANRdMsg && Truth(e.CANRcvReady(rcvObj))) return true;
    // No frame: an adapter that has left the bus meanwhile would leave the caller waiting for an
    // answer that cannot come. Its error ends the wait as it ends a block reception.
    if (AdapterError()) {
        *error = static_cast<short>(CAN_ERR_ADAPTER);
        return true;
    }
    PaceFrom(start);  // the caller asks again at once
    return false;
}

void C_CommCan::ReadMsg(uint8_t* data, uint16_t* length)
{
    uint8_t staging[kStagingSize] = {};
    uint8_t len = 0;
    uint16_t id = 0, flags = 0;
    if (fwl::CanEntries.CANRdMsg) fwl::CanEntries.CANRdMsg(rcvObj, staging, &len, &id, &flags);
    const uint16_t take = std::min<uint16_t>(len, kMaxData);
    std::memcpy(data, staging, take);
    *length = take;
}
