/*
 * Answers the device's diagnostic reads (0x2A) and clears (0x4A) and builds the data behind them.
 * The constructor puts its own handlers in front of the ones already registered, and requests it
 * doesn't recognise are passed on to those. Error entries, fieldbus blocks and the recording are
 * kept as raw bytes in wire layout, so a read mostly copies them, after refreshing the measured
 * position from the model's status. The new-entry flag also lives in that status: adding an entry
 * sets it, and reading or clearing the buffer resets it.
 */
#include "diag/DiagnosticService.h"

#include "ByteOrder.h"

#include <climits>
#include <cstring>

namespace qzsim {

namespace {

using qzplatform::PutU16;
using qzplatform::PutU32;

// A 16- or 32-bit field in the fieldbus's byte order.
void PutBus16(uint8_t* p, uint16_t v, bool big)
{
    // PutU16 writes the low byte first, so swapping beforehand puts the high byte first: 0x1234
    // becomes 0x3412 and goes out as 12 34.
    if (big)
        PutU16(p, uint16_t(v >> 8 | v << 8));
    else
        PutU16(p, v);
}
void PutBus32(uint8_t* p, uint32_t v, bool big)
{
    if (big)
        for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * (3 - k)));
    else
        PutU32(p, v);
}

constexpr uint8_t kErrorBufferSub = 0x18;
constexpr uint8_t kEndOfBuffer = 30;
constexpr uint16_t kNewEntryFlag = 0x100;
// 8 header bytes + 4000 samples of 4 + 2 + 2 + 4 bytes.
constexpr size_t kRecordingSize = 48008;

}  // namespace

SimErrorEntry MakeErrorEntry(const SimErrorEntryFields& f)
{
    // Zeroed at the start, so the reserved bytes 44 to 55, which nothing below writes, are 0.
    SimErrorEntry e{};
    PutU32(&e[0], uint32_t(f.number));
    // Bit 63 of the time is the power-on mark. It is cleared first, so that only powerOn decides
    // it, even for a time that has the bit set.
    const uint64_t time = (f.timeMs & ~(uint64_t(1) << 63)) | (f.powerOn ? uint64_t(1) << 63 : 0);
    PutU32(&e[4], uint32_t(time));
    PutU32(&e[8], uint32_t(time >> 32));
    e[12] = f.codeByte;
    e[13] = f.source;
    PutU32(&e[14], f.codeWord);
    for (int k = 0; k < 3; ++k) PutU32(&e[18 + 4 * k], uint32_t(f.values[k]));
    PutU16(&e[30], f.flagBits);
    PutU16(&e[32], f.codeExtra);
    PutU16(&e[34], f.function);
    std::memcpy(&e[36], f.data.data(), 8);
    return e;
}

// The fields depend on k alone, apart from the mark, so a test can compute what it expects to read
// back.
SimErrorEntryFields GeneratedErrorEntry(int k, int powerOnEvery)
{
    SimErrorEntryFields f;
    f.number = 100 + k;
    f.timeMs = 90061001ull + uint64_t(k) * 1234567ull;
    // Zero or a negative interval means no marks, and the test before the % avoids a division by
    // zero. An interval of 5 marks entries 0, 5, 10 and so on.
    f.powerOn = powerOnEvery > 0 && k % powerOnEvery == 0;
    f.codeByte = uint8_t(k + 1);
    f.source = uint8_t(k % 12);
    f.codeWord = 0x1234u + uint32_t(k);
    f.values[0] = -150 + 25 * k;
    f.values[1] = 9000 + k;
    f.values[2] = 300;
    // Even entries get 0x8001. For odd ones the shift gives 0x10002, which the cast cuts to
    // 0x0002.
    f.flagBits = uint16_t(0x8001u << (k % 2));
    f.codeExtra = uint16_t(0xAB + k);
    f.function = k % 3 == 0 ? 0xFFFF : uint16_t(k);
    for (int i = 0; i < 8; ++i) f.data[size_t(i)] = uint8_t(i + 1 + k);
    return f;
}

// Fills the 4000 positions whatever `samples` says; only the count at offset 2 changes.
std::vector<uint8_t> MakeDiagnosticRecording(uint16_t samples)
{
    std::vector<uint8_t> r(kRecordingSize, 0);
    PutU16(&r[0], 0xD1A6);
    PutU16(&r[2], samples);
    PutU32(&r[4], 0x12345678);
    for (int i = 0; i < 4000; ++i) {
        // At the last index, 3999, a is 1,999,000 and d is 15,992,001, so neither overflows 32
        // bits.
        int32_t a = 1000 * i - 2000000, d = i * i;
        int16_t b = int16_t(3 * i), c = int16_t(-i);
        if (i == 3) a = INT32_MIN, b = INT16_MIN;
        if (i == 4) a = INT32_MAX, b = INT16_MAX;
        if (i == 5) c = -1;
        PutU32(&r[8 + 4 * size_t(i)], uint32_t(a));
        PutU16(&r[16008 + 2 * size_t(i)], uint16_t(b));
        PutU16(&r[24008 + 2 * size_t(i)], uint16_t(c));
        PutU32(&r[32008 + 4 * size_t(i)], uint32_t(d));
    }
    return r;
}

// The previous handlers are fetched before the new ones are registered. In the other order the
// service would find itself and call itself without end.
DiagnosticService::DiagnosticService(DeviceModel& model)
    : model_(model), baseBlocks_(model.HandlerFor(0x2A)), baseClear_(model.HandlerFor(0x4A))
{
    model.memoryArea(2) = MakeDiagnosticRecording(100);
    // The words a Profibus master and the device exchange at rest.
    const uint16_t words[6] = {0x0A28, 0x1900, 0x3039, 0x0A28, 0x0005, 0};
    for (int k = 0; k < 6; ++k) PutU16(&profibus_[1 + 2 * size_t(k)], words[k]);
    StandardData();
    // The handlers capture `this`, so the service must stay at its address for as long as the
    // model can call them.
    model.RegisterHandler(0x2A, [this](DeviceModel& m, const SimMessage& r, Reply& reply) { Blocks(m, r, reply); });
    model.RegisterHandler(0x4A, [this](DeviceModel& m, const SimMessage& r, Reply& reply) { Clear(m, r, reply); });
}

// Rebuilds both data blocks from zero, so bytes set through the accessors are lost.
void DiagnosticService::StandardData()
{
    // Consumed: command bits, parameter number 7, value 1234, command bits, tolerance 2.5, setpoint 123.45.
    const bool big = deviceNet_.bigEndian;
    dnConsumed_.fill(0);
    dnConsumed_[0] = 0x05;
    PutBus16(&dnConsumed_[1], 7, big);
    PutBus32(&dnConsumed_[3], 1234, big);
    PutBus32(&dnConsumed_[7], 0x11, big);
    PutBus32(&dnConsumed_[11], 25, big);
    PutBus32(&dnConsumed_[15], 12345, big);
    // Produced: status bits, parameter number 7, value 1234, two status words, measured position.
    dnProduced_.fill(0);
    // Bytes 15 to 18, the measured position, stay 0 until a read of the block fills them in.
    dnProduced_[0] = 0x03;
    PutBus16(&dnProduced_[1], 7, big);
    PutBus32(&dnProduced_[3], 1234, big);
    PutBus32(&dnProduced_[7], 0xA5, big);
    PutBus32(&dnProduced_[11], 0x03, big);
}

void DiagnosticService::SetDeviceNetBigEndian(bool big)
{
    // The flag has to change first, since StandardData reads it. Setting it through deviceNet()
    // alone would leave the stored values in the old order.
    deviceNet_.bigEndian = big;
    StandardData();
}

void DiagnosticService::AddErrorEntry(const SimErrorEntry& entry)
{
    // The buffer holds 32 entries. A further one pushes out the oldest, and the indexes of the
    // rest move down by one.
    if (entries_.size() >= 32) entries_.erase(entries_.begin());
    entries_.push_back(entry);
    model_.status().moduleFlags |= kNewEntryFlag;
}

void DiagnosticService::FillErrorBuffer(int count, int powerOnEvery)
{
    entries_.clear();
    // Counts above 32 stop at 32, so entry 0 is always number 100. With a count of 0 the buffer is
    // left empty and the flag untouched.
    for (int k = 0; k < count && k < 32; ++k) AddErrorEntry(MakeErrorEntry(GeneratedErrorEntry(k, powerOnEvery)));
}

void DiagnosticService::SetProfibusBigEndian(bool big)
{
    // Swaps the six words in place only when the order really changes; 28 0A becomes 0A 28.
    // Setting the same order twice must not swap them back.
    if (bool(profibus_[0] & 1) != big)
        for (int k = 0; k < 6; ++k) std::swap(profibus_[1 + 2 * size_t(k)], profibus_[2 + 2 * size_t(k)]);
    profibus_[0] = uint8_t((profibus_[0] & ~1u) | (big ? 1 : 0));
}

std::array<uint8_t, 58> DiagnosticService::DeviceNetBlock() const
{
    const DeviceNetSettings& s = deviceNet_;
    std::array<uint8_t, 58> b{};
    PutU32(&b[0], (s.supply24V ? 1u : 0u) | (s.valid ? 2u : 0u) | (activity_ ? 4u : 0u));
    // The defaults give 1 + (1 << 3) + (1 << 7) = 0x89. Each protocol number is masked to 4 bits
    // so it can't spill into its neighbour.
    PutU32(&b[4], (s.fixedBaudRate ? 1u : 0u) | (s.bigEndian ? 1u << 1 : 0u) | uint32_t(s.produced & 0xF) << 3 |
                      uint32_t(s.consumed & 0xF) << 7);
    b[8] = s.macId;
    b[9] = s.baudIndex;
    std::memcpy(&b[10], dnConsumed_.data(), 24);
    std::memcpy(&b[34], dnProduced_.data(), 24);
    return b;
}

void DiagnosticService::SetDiagnosticSamples(uint16_t samples)
{
    model_.memoryArea(2) = MakeDiagnosticRecording(samples);
}

void DiagnosticService::Blocks(DeviceModel& m, const SimMessage& r, Reply& reply)
{
    const uint8_t* p = r.payload();
    if (r.payloadLength() == 2 && p[0] == kErrorBufferSub) {
        ++reads_;
        // Happens before the index is checked, so a read past the last entry also resets the flag
        // and counts as a read.
        m.status().moduleFlags &= uint16_t(~kNewEntryFlag);
        const uint8_t n = p[1];
        if (n >= entries_.size()) {
            reply.Error(kEndOfBuffer, kSectionDevice);
            return;
        }
        uint8_t answer[59] = {kErrorBufferSub, n, 0};
        std::memcpy(answer + 3, entries_[n].data(), 56);
        reply.Answer(answer, sizeof answer);
        return;
    }
    if (r.payloadLength() == 1 && p[0] == 7) {
        // Input word 3: the measured position, the current value in hundredths.
        const int32_t v = m.status().currentValue;
        // Clamped to what 16 bits can hold: -5 gives 0 and 70000 gives 65535, where a plain cast
        // would wrap.
        const uint16_t position = uint16_t(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
        PutBus16(&profibus_[11], position, profibus_[0] & 1);
        uint8_t answer[19] = {7};
        std::memcpy(answer + 1, profibus_.data(), 18);
        reply.Answer(answer, sizeof answer);
        return;
    }
    if (r.payloadLength() == 1 && p[0] == 0x14) {
        // Only protocol 1 has the position at byte 15; for the others the bytes stay as they were
        // set.
        if (deviceNet_.produced == 1) {
            const int32_t v = m.status().currentValue;
            PutBus32(&dnProduced_[15], uint32_t(v), deviceNet_.bigEndian);
        }
        // Toggled before the block is built, so the answer shows the new state: on, off, on over
        // three reads. When not receiving it goes to off and stays there.
        activity_ = deviceNet_.receiving && !activity_;
        const std::array<uint8_t, 58> b = DeviceNetBlock();
        uint8_t answer[59] = {0x14};
        std::memcpy(answer + 1, b.data(), 58);
        reply.Answer(answer, sizeof answer);
        return;
    }
    if (baseBlocks_)
        baseBlocks_(m, r, reply);
    else
        reply.Error(kErrUnknownObject, kSectionDevice);
}

void DiagnosticService::Clear(DeviceModel& m, const SimMessage& r, Reply& reply)
{
    // The length is compared first, so the first byte is read only when there is one.
    if (r.payloadLength() == 2 && r.payload()[0] == kErrorBufferSub) {
        entries_.clear();
        ++clears_;
        m.status().moduleFlags &= uint16_t(~kNewEntryFlag);
        const uint8_t answer[2] = {kErrorBufferSub, 0};
        reply.Answer(answer, sizeof answer);
        return;
    }
    // Clears of other objects go to the earlier handler, or get an unknown-object error if there
    // was none.
    if (baseClear_)
        baseClear_(m, r, reply);
    else
        reply.Error(kErrUnknownObject, kSectionDevice);
}

}  // namespace qzsim
