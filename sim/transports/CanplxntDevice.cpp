/*
 * Answers the control codes of a CAN dongle's driver from a table of receive objects, handles 0 to
 * 14, and a node socket on the simulated bus. Control checks a code and passes its function number
 * to Serve, which builds the reply. Nothing reads the socket in the background: Control and
 * WouldWait call Receive, and Dispatch sorts the waiting frames into the objects' queues, from
 * which functions 11 and 13 take them. Function 1 has to succeed before an object can be opened.
 * The helpers touch shared state without locking and rely on the mutex_ their caller holds.
 */
#include "CanplxntDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ByteOrder.h"
#include "RecordLimit.h"

namespace qzsim {

namespace {

constexpr uint32_t kDeviceType = 0xC002;
// Marks a code as the driver's own: a bad device gives 0x20000003, which cannot be mistaken for a
// plain errno value such as kRefused.
constexpr uint32_t kDriverCode = 0x20000000;
constexpr uint32_t kRefused = EINVAL;  // a request the driver does not know, or malformed

// Status codes of the driver's replies.
enum : uint16_t {
    kStatusBadBaud = 0x0001,
    kStatusBadPort = 0x0002,
    kStatusBadDevice = 0x0003,
    kStatusNoObject = 0x0004,
    kStatusState = 0x0005,  // not running, or running already
    kStatusNoBus = 0x0006,  // the dongle does not reach a bus
};
// Failure codes of calls that have no status field.
constexpr uint32_t kCodeBadDevice = kDriverCode | 0x03;
constexpr uint32_t kCodeBadHandle = kDriverCode | 0x04;

constexpr size_t kRequestSize = 16;
constexpr size_t kReplySize = 8;
// A 10-byte header and one 12-byte record as PutRecord writes it.
constexpr size_t kMessageSize = 22;

// Record fields at a byte offset, in the driver's little-endian order.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return qzplatform::GetU16(b.data() + at); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { qzplatform::PutU16(b.data() + at, v); }

// The dongle's bit rates by baud index; 0 for an index it does not run.
uint32_t DongleBitRate(int index)
{
    // Index 7 has no rate and gives 0 like any unknown index. Function 1 has to refuse that 0
    // before it connects, because the bus takes an announced rate of 0 as fitting any bus.
    switch (index) {
    case 1: return 20000;
    case 2: return 50000;
    case 3: return 100000;
    case 4: return 125000;
    case 5: return 250000;
    case 6: return 500000;
    case 8: return 1000000;
    default: return 0;
    }
}

// A frame in the driver's record: flags word, length and identifier word, 8 data bytes.
void PutRecord(std::vector<uint8_t>& b, size_t at, const CanBusFrame& f)
{
    Put16(b, at, 0);
    // The length sits above the 11-bit identifier: identifier 0x123 with length 8 gives 0x8123. A
    // length field of 9 to 15 is passed on as it is, though only 8 data bytes follow.
    Put16(b, at + 2, static_cast<uint16_t>((f.id & 0x7FF) | (static_cast<uint16_t>(f.length & 0x0F) << 12)));
    std::memcpy(&b[at + 4], f.data, 8);
}

}  // namespace

CanplxntDevice::CanplxntDevice(std::string busSocket) : busSocket_(std::move(busSocket)) {}

CanplxntDevice::~CanplxntDevice() { DisconnectBus(); }

void CanplxntDevice::SetBusSocket(const std::string& path)
{
    std::lock_guard lock(mutex_);
    busSocket_ = path;
}

void CanplxntDevice::InjectFault(Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

std::vector<CanplxntDevice::Call> CanplxntDevice::Calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// Uses up the oldest waiting fault of this kind and leaves the other kinds queued. Without one,
// value is not touched, so callers set their default beforehand.
bool CanplxntDevice::TakeFault(FaultKind kind, uint32_t* value)
{
    auto it = std::find_if(faults_.begin(), faults_.end(), [kind](const Fault& f) { return f.kind == kind; });
    if (it == faults_.end()) return false;
    if (value) *value = it->value;
    faults_.erase(it);
    return true;
}

bool CanplxntDevice::OpenHandle()
{
    std::lock_guard lock(mutex_);
    return !TakeFault(FaultKind::OpenRefused);
}

bool CanplxntDevice::ConnectBus(int baudIndex)
{
    if (busSocket_.empty()) return false;
    const int fd = ConnectCanBus(busSocket_, DongleBitRate(baudIndex));
    if (fd < 0) return false;
    // The controller is on the bus when the open returns: a frame another node sends after it
    // reaches the dongle. The bus's answer to the announcement says so, with the faults it starts in.
    const auto faults = AwaitCanBusWelcome(fd);
    if (!faults) {
        close(fd);
        return false;
    }
    // Set only after the bus has answered, so a failed open leaves no socket behind and function 1
    // can be tried again.
    bus_ = fd;
    nodeFaults_ = *faults;
    return true;
}

void CanplxntDevice::DisconnectBus()
{
    if (bus_ >= 0) close(bus_);
    bus_ = -1;
}

// Gives a frame to one object at most. A set mask bit must match: with mask 0x7F0, an object for
// 0x120 takes 0x125, since the difference 0x005 lies outside the mask. Higher handles are tried
// first.
void CanplxntDevice::Dispatch(const CanBusFrame& frame)
{
    if (!frame.IsStandardData()) return;
    const uint16_t id = static_cast<uint16_t>(frame.id & 0x7FF);
    int target = -1;
    for (int h = 14; h >= 1 && target < 0; --h) {
        if (objects_[h].open && ((objects_[h].id ^ id) & globalMask_) == 0) target = h;
    }
    // Object 0 comes last and has its own mask. That mask is 0 after an open, so object 0 then
    // takes every standard data frame the others left.
    if (target < 0 && objects_[0].open && ((objects_[0].id ^ id) & diagMask_) == 0) target = 0;
    if (target < 0) return;
    Object& o = objects_[target];
    // A full queue keeps its older frames and drops the new one; the next read of the object
    // reports the loss and clears the flag.
    if (o.queue.size() >= kQueueDepth) {
        o.lost = true;
        return;
    }
    o.queue.push_back(frame);
}

void CanplxntDevice::Receive()
{
    if (bus_ < 0) return;
    // Packets are handled in order of arrival, so a bus-off state silences the frames behind it
    // but not those ahead of it.
    DrainCanBus(
        bus_,
        [this](const CanBusFrame& f) {
            if (!(nodeFaults_ & kCanNodeBusOff)) Dispatch(f);  // off the bus: hears nothing
        },
        [this](uint32_t faults) { nodeFaults_ = faults; });
}

// Overrun goes in the high byte and errors in the low one: a lost frame alone gives 0x0100. An
// injected overrun value replaces the real one, while bus-off is added to an injected error.
uint16_t CanplxntDevice::StatusWord(bool lost)
{
    uint32_t error = 0, overrun = lost ? 1 : 0;
    TakeFault(FaultKind::ErrorByte, &error);
    TakeFault(FaultKind::OverrunByte, &overrun);
    if (nodeFaults_ & kCanNodeBusOff) error |= kErrorBusOff;
    return static_cast<uint16_t>(((overrun & 0xFF) << 8) | (error & 0xFF));
}

int CanplxntDevice::BusFd() const
{
    std::lock_guard lock(mutex_);
    return bus_;
}

// True only for a function 11 read (code 0xC002002C) that has neither a frame nor a condition to
// report. Malformed or failing reads give false, so that Control answers them at once. Injected
// faults are looked at here but not used up.
bool CanplxntDevice::WouldWait(uint32_t code, const std::vector<uint8_t>& in)
{
    std::lock_guard lock(mutex_);
    if (code != (kDeviceType << 16 | 11u << 2) || in.size() < kMessageSize) return false;
    Receive();
    const uint16_t handle = Get16(in, 4);
    if (in[6] != kDeviceNumber || !running_ || handle > 14) return false;
    const Object& o = objects_[handle];
    if (!o.open || o.fifoToken != 0 || !o.queue.empty() || o.lost || (nodeFaults_ & kCanNodeBusOff)) return false;
    // A fault waiting for the next call is answered at once.
    return std::none_of(faults_.begin(), faults_.end(), [](const Fault& f) {
        return f.kind == FaultKind::DriverError || f.kind == FaultKind::ErrorByte || f.kind == FaultKind::OverrunByte;
    });
}

CanplxntDevice::Answer CanplxntDevice::Control(uint32_t code, const std::vector<uint8_t>& input, uint32_t outputLength)
{
    std::lock_guard lock(mutex_);
    // Logged before any check, so refused calls are in the record too.
    qzsim::AppendBounded(calls_, Call{code, input, outputLength}, 100000);  // bounded: the simulator may serve for days
    const uint32_t function = (code >> 2) & 0xFFF;
    const uint32_t method = code & 3;
    const bool direct = function == 13;
    // The code holds the device type in bits 16 to 31, access in 14 and 15, the function in 2 to
    // 13 and the method in 0 and 1. Function 13 has to come with method 2, as 0xC0020036, and the
    // others with method 0.
    if ((code >> 16) != kDeviceType || ((code >> 14) & 3) != 0 || method != (direct ? 2u : 0u)) return {kRefused, {}};
    // Taken before Receive, so a call that fails this way leaves the waiting frames in the socket
    // for the next one.
    if (uint32_t driverCode = 0; TakeFault(FaultKind::DriverError, &driverCode)) return {kDriverCode | driverCode, {}};
    // Brings the queues up to date before the function runs; a function that clears queues
    // therefore also drops frames that were still in the socket.
    Receive();
    return Serve(function, input, outputLength);
}

CanplxntDevice::Answer CanplxntDevice::Serve(uint32_t function, const std::vector<uint8_t>& in, uint32_t outLen)
{
    auto needs = [&](size_t inSize, size_t outSize) { return in.size() >= inSize && outLen >= outSize; };
    const bool request = function <= 7 || function == 17;  // DriverRequest and DriverReply
    const bool message =
        function == 8 || function == 9 || function == 11 || function == 13 || function == 15 || function == 16;
    // These size checks keep the fixed offsets read and written below within both buffers.
    if (request && !needs(kRequestSize, kReplySize)) return {kRefused, {}};
    if (message && !needs(kMessageSize, function == 13 ? 16 : kMessageSize)) return {kRefused, {}};

    Answer a;
    if (request) {
        a.output.assign(kReplySize, 0);
        // Requests carry the device number at byte 2, messages at byte 6. Function 1 ignores it,
        // as it is the call that hands the number out.
        const bool deviceOk = in[2] == kDeviceNumber && running_;
        auto status = [&](uint16_t s) { Put16(a.output, 0, s); };
        switch (function) {
        case 1: {
            const int16_t baud = static_cast<int16_t>(Get16(in, 4));
            const uint16_t port = Get16(in, 8);
            if (running_)
                status(kStatusState);
            else if (DongleBitRate(baud) == 0)
                status(kStatusBadBaud);
            else if (port != 1 && port != 2)
                status(kStatusBadPort);
            else if (!ConnectBus(baud))
                status(kStatusNoBus);
            else {
                // Reached only once the bus has answered. Each open starts with exact matching and
                // no objects, so masks and handles of an earlier session do not carry over.
                running_ = true;
                globalMask_ = 0x7FF;
                diagMask_ = 0;
                for (Object& o : objects_) o = Object{};
                a.output[4] = kDeviceNumber;
            }
            return a;
        }
        case 2:
        case 3:
            // The comma expression writes the status into the reply and then returns that reply.
            if (!deviceOk) return status(kStatusBadDevice), a;
            (function == 2 ? globalMask_ : diagMask_) = Get16(in, 4);
            return a;
        case 4:
            if (!deviceOk) return status(kStatusBadDevice), a;
            DisconnectBus();
            running_ = false;
            nodeFaults_ = 0;
            for (Object& o : objects_) o = Object{};
            return a;
        case 6: {
            if (!deviceOk) return status(kStatusBadDevice), a;
            int handle = -1;
            // A nonzero byte 12 asks for object 0, which diagMask_ filters; otherwise the lowest
            // free handle from 1 to 14 is given.
            if (in[12] != 0) {
                if (!objects_[0].open) handle = 0;
            } else {
                for (int h = 1; h <= 14 && handle < 0; ++h) {
                    if (!objects_[h].open) handle = h;
                }
            }
            if (handle < 0) return status(kStatusNoObject), a;
            Object& o = objects_[handle];
            o = Object{};
            o.open = true;
            o.id = Get16(in, 4);
            // A nonzero token makes this a FIFO object, read through function 13; with 0 it is
            // read through function 11.
            o.fifoToken =
                static_cast<uint32_t>(in[8] | (in[9] << 8) | (in[10] << 16) | (static_cast<uint32_t>(in[11]) << 24));
            // Only the reply carries the injected handle; the object stays open under its real
            // one.
            if (uint32_t outside = 0; TakeFault(FaultKind::HandleOutside, &outside)) handle = static_cast<int>(outside);
            Put16(a.output, 2, static_cast<uint16_t>(handle));
            return a;
        }
        case 7: {
            if (!deviceOk) return status(kStatusBadDevice), a;
            const uint16_t h = Get16(in, 0);
            if (h > 14 || !objects_[h].open) return status(kStatusNoObject), a;
            objects_[h] = Object{};
            return a;
        }
        case 17:
            if (!deviceOk) return status(kStatusBadDevice), a;
            for (Object& o : objects_) o.queue.clear();
            return a;
        default: return {kRefused, {}};  // 5 is not offered
        }
    }

    if (message) {
        const uint16_t handle = Get16(in, 4);
        // Functions 13 and 16 go by the handle alone. They still fail after function 4, because
        // closing the device clears the whole object table.
        const bool needsDevice = function != 13 && function != 16;
        if (needsDevice && (in[6] != kDeviceNumber || !running_)) return {kCodeBadDevice, {}};
        const bool needsObject = function == 11 || function == 13 || function == 16;
        if (needsObject && (handle > 14 || !objects_[handle].open)) return {kCodeBadHandle, {}};
        if (function == 13) {
            Object& o = objects_[handle];
            if (o.fifoToken == 0) return {kCodeBadHandle, {}};
            const uint32_t capacity = (outLen - 16) / 12;
            // One record's room stays unused: 64 bytes of output hold (64 - 16) / 12 = 4 records,
            // so at most 3 frames go out, in 52 bytes. The rest stay queued for the next call.
            const size_t n = std::min<size_t>(o.queue.size(), capacity > 0 ? capacity - 1 : 0);
            a.output.assign(16 + n * 12, 0);
            Put16(a.output, 0, static_cast<uint16_t>(capacity));
            Put16(a.output, 2, static_cast<uint16_t>(outLen));
            Put16(a.output, 4, 12);
            Put16(a.output, 6, static_cast<uint16_t>(n));
            Put16(a.output, 10, o.lost ? 0x02 : 0);
            for (int i = 0; i < 4; ++i) a.output[12 + i] = static_cast<uint8_t>(o.fifoToken >> (8 * i));
            for (size_t i = 0; i < n; ++i) {
                PutRecord(a.output, 16 + i * 12, o.queue.front());
                o.queue.pop_front();
            }
            o.lost = false;
            return a;
        }
        a.output.assign(kMessageSize, 0);
        bool lost = false;
        switch (function) {
        case 8: a.output[2] = 1; break;
        case 9: {
            const uint16_t word = Get16(in, 12);
            CanBusFrame f;
            f.id = word & 0x7FF;
            // Capped at 8, the data bytes the message has room for: the word 0xF123 sends
            // identifier 0x123 with length 8.
            f.length = static_cast<uint8_t>(std::min(word >> 12, 8));
            std::memcpy(f.data, &in[14], f.length);
            bool taken =
                !TakeFault(FaultKind::TransmitterBusy) && !(nodeFaults_ & (kCanNodeBusOff | kCanNodeSendsRefused));
            if (taken && bus_ >= 0) {
                uint8_t p[kCanBusPacketSize];
                EncodeFrame(f, p);
                // Must not block, as mutex_ is held; a full socket buffer is reported as a frame
                // not taken.
                taken = send(bus_, p, sizeof p, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof p);
            }
            a.output[2] = taken ? 1 : 0;
            break;
        }
        case 11: {
            Object& o = objects_[handle];
            if (o.fifoToken != 0) break;  // a FIFO object is served by function 13 only
            lost = o.lost;
            o.lost = false;
            if (!o.queue.empty()) {
                a.output[2] = 1;
                PutRecord(a.output, 10, o.queue.front());
                o.queue.pop_front();
            }
            break;
        }
        case 15: break;
        // Returns ahead of the status word, so an injected error or overrun byte stays for a later
        // call.
        case 16: objects_[handle].queue.clear(); return a;
        }
        Put16(a.output, 8, StatusWord(lost));
        return a;
    }

    if (function == 12) {  // a register of the dongle's controller
        if (in.size() < 1 || outLen < 1) return {kRefused, {}};
        a.output.assign(1, in[0] == 2 ? 0x0C : 0x00);  // status: both buffers free
        return a;
    }
    if (function == 14) {  // reset: the controller starts again with empty queues, back on the bus
        // Objects stay open with their identifiers, and the masks and the socket are kept; only
        // queues, loss flags and node faults are cleared.
        nodeFaults_ = 0;
        for (Object& o : objects_) {
            o.queue.clear();
            o.lost = false;
        }
        a.output.assign(std::min<uint32_t>(outLen, 3), 0);
        return a;
    }
    return {kRefused, {}};  // 10 and anything else are not offered
}

}  // namespace qzsim
