/*
 * Answers a PC's download protocol frame by frame, as a state machine with one transfer at a time.
 * OnFrame decodes the command, lets an injected fault step in, then either stores a small value
 * through WriteValue or moves one segment of a domain. Parameters, length, address and slot have
 * to be written before the transfer that uses them. A finished download goes through FinishDomain
 * into one of three memory spaces. Leaving the bus is only noted in leave_; the caller collects it
 * with TakeLeave after taking the answers.
 */
#include "BootLoaderServer.h"

#include <algorithm>
#include <cstring>

#include "RecordLimit.h"

namespace qzsim {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bounds of the records of what the boot loader took.
constexpr size_t kRecordLimit = 4096;
constexpr size_t kRecordDataLimit = size_t(4) << 20;

}  // namespace

// The byte 0x82 gives type 2, 1 MiB, and a start of 0x80 << 12 = 0x80000. Type 3 has no table
// entry and gives nullopt.
std::optional<FlashLayout> FlashOfType(uint8_t flashByte)
{
    static constexpr FlashLayout kTypes[] = {{0, 0x20000, 0x4000}, {0, 0x80000, 0x10000}, {0, 0x100000, 0x20000}};
    const unsigned type = flashByte & 0x03;
    if (type >= std::size(kTypes)) return std::nullopt;
    FlashLayout layout = kTypes[type];
    layout.start = uint32_t(flashByte & 0xFC) << 12;  // segment (high byte << 8) times 16
    return layout;
}

BootLoaderServer::BootLoaderServer() : BootLoaderServer(Options{}) {}

BootLoaderServer::BootLoaderServer(const Options& options) : options_(options)
{
    applicationRunning_ = options.applicationRunning;
}

// Arms the plan afresh: the count restarts, and a server silenced by an earlier fault answers
// again.
void BootLoaderServer::SetFault(const BootFaultPlan& plan)
{
    fault_ = plan;
    faultCount_ = 0;
    faultDone_ = false;
    silent_ = false;
}

void BootLoaderServer::Record(ObjectWrite write)
{
    qzsim::AppendBounded(writes, std::move(write), kRecordLimit);
    size_t bytes = 0;
    for (const ObjectWrite& w : writes) bytes += w.data.size();
    // The newest entry stays even if it alone exceeds half the budget, so the record just added is
    // not lost.
    if (bytes <= kRecordDataLimit) return;
    // Too much data kept: the oldest entries go until half the budget is left.
    size_t drop = 0;
    while (bytes > kRecordDataLimit / 2 && drop + 1 < writes.size()) bytes -= writes[drop++].data.size();
    writes.erase(writes.begin(), writes.begin() + std::ptrdiff_t(drop));
}

BootLoaderServer::Leave BootLoaderServer::TakeLeave()
{
    Leave l = leave_;
    leave_ = Leave::None;
    return l;
}

// Counts only frames that match the plan's object. With after=2 the first two matching frames pass
// and the third strikes; after that nothing strikes until SetFault, unless OnFrame takes the
// strike back.
bool BootLoaderServer::FaultStrikes(uint16_t index)
{
    if (fault_.kind == BootFault::None || faultDone_) return false;
    if (fault_.index != 0 && fault_.index != index) return false;
    if (faultCount_++ < fault_.after) return false;
    faultDone_ = true;
    return true;
}

BootLoaderServer::Frames BootLoaderServer::Answer(uint8_t cmd, uint16_t index, uint8_t sub, uint32_t word)
{
    std::vector<uint8_t> f(8);
    f[0] = cmd;
    f[1] = static_cast<uint8_t>(index);
    f[2] = static_cast<uint8_t>(index >> 8);
    f[3] = sub;
    for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(word >> (8 * i));
    return {f};
}

BootLoaderServer::Frames BootLoaderServer::AbortFrame(uint16_t index, uint8_t sub, uint8_t reason)
{
    // An abort ends the loader's sequence, whichever of its objects the abort answers.
    EndDomain();
    return Answer(0x80, index, sub, 0x08000000u | reason);
}

void BootLoaderServer::EndDomain()
{
    transfer_ = Transfer::None;
    domain_.clear();
    // The slot names the megabyte of one transfer: the loader writes it only when it is nonzero,
    // so the next transfer, which may name none, must find none.
    slot_ = 0;
}

void BootLoaderServer::LinkLost() { EndDomain(); }

MemorySpace& BootLoaderServer::Space(uint8_t sub, bool zorb)
{
    if (zorb) return zorb5;
    return sub == 1 ? ram : flash;
}

uint8_t BootLoaderServer::TakeFlash(uint8_t sub, const uint8_t params[4])
{
    // RAM and the external space have no sectors.
    if (!options_.flash || sub != 0 || (params[0] & 0x08)) return 0;
    const std::optional<FlashLayout> layout = options_.flash(params[1]);
    if (!layout) return kReasonParameters;
    // Kept even when no sector is named, since BeyondFlash checks the following data against it.
    flash_ = *layout;
    // The sectors named are erased before anything is written; a later block of a BIN download
    // names none (first above last). Sectors beyond the flash's end are no sectors of it.
    const unsigned first = params[2], last = params[3];
    if (first > last || flash_.sectorSize == 0) return 0;
    // With 128 KiB sectors and a flash at 0x80000, sectors 1 to 2 give from = 0x20000 and to =
    // 0x60000, so 0x40000 bytes are erased from 0xA0000. The 64-bit products cannot wrap before
    // the cut to the flash size.
    const uint64_t from = uint64_t(first) * flash_.sectorSize;
    const uint64_t to = std::min<uint64_t>((uint64_t(last) + 1) * flash_.sectorSize, flash_.size);
    if (from < to) flash.Erase(uint32_t(flash_.start + from), to - from);
    return 0;
}

// The sums are 64-bit, so a block near the top of the 32-bit range cannot wrap to a small end.
// Data ending exactly at a limit is accepted.
bool BootLoaderServer::BeyondFlash(uint8_t sub, uint8_t flags, uint64_t address, uint64_t length) const
{
    if (address + length > options_.memorySize) return true;
    if (!options_.flash || sub != 0 || (flags & 0x08)) return false;
    return address + length > uint64_t(flash_.start) + flash_.size;
}

void BootLoaderServer::StartApplication()
{
    applicationRunning_ = true;
    leave_ = Leave::Restart;
}

std::vector<std::vector<uint8_t>> BootLoaderServer::OnFrame(const uint8_t* f, size_t length)
{
    ++frames;
    if (length == 0 || silent_) return {};
    // The top three bits select the command: 0x23 gives 1, 0x40 gives 2. Initiate and abort frames
    // name their object; segments do not, so they take the one remembered from the start of the
    // last segmented transfer.
    const int specifier = f[0] >> 5;
    const bool initiate = specifier == 1 || specifier == 2 || specifier == 4;
    if (initiate && length < 8) return {};
    const uint16_t index = initiate ? U16(f + 1) : index_;
    const uint8_t sub = initiate ? f[3] : sub_;
    if (onFrame) onFrame(index);

    // Handled before the fault check, so an abort from the PC neither counts towards after nor
    // triggers a fault.
    if (specifier == 4) {  // abort from the PC: drop the transfer
        EndDomain();
        return {};
    }
    if (FaultStrikes(index)) {
        switch (fault_.kind) {
        case BootFault::Silence:
            silent_ = true;
            EndDomain();
            return {};
        case BootFault::Unplug:
            silent_ = true;
            leave_ = Leave::Unplug;
            EndDomain();
            return {};
        case BootFault::Abort: return AbortFrame(index, sub, fault_.reason);
        case BootFault::RefuseStatus:
            if (specifier == 1) {
                // A refused object ends the loader's sequence as an abort does.
                EndDomain();
                return Answer(0x60, index, sub, fault_.status);
            }
            // Takes the strike back: FaultStrikes has already counted this frame, and with the
            // count lowered again the next matching frame strikes at once.
            faultDone_ = false;  // waits for an initiate download
            --faultCount_;
            break;
        case BootFault::WrongToggle:
            if (specifier == 3) break;  // handled where the segment response is built
            faultDone_ = false;
            --faultCount_;
            break;
        default: break;
        }
    }
    const bool flipToggle = fault_.kind == BootFault::WrongToggle && faultDone_ && specifier == 3;

    switch (specifier) {
    case 1: {  // initiate download
        if (applicationRunning_) {
            // The application takes the request, restarts into the boot loader and says so. The
            // value of an expedited request (the download parameters) is handed to the boot
            // loader, since the loader goes on with the next object after the restart; nothing
            // else of an earlier transfer is left in the restarted boot loader.
            EndDomain();
            if (f[0] & 0x02) {
                // Bit 0 says that bits 2 and 3 hold the number of unused bytes: 0x2B leaves 2
                // bytes of value, 0x23 leaves 4. Without bit 0 all 4 count.
                const size_t size = (f[0] & 0x01) ? 4 - ((f[0] >> 2) & 3) : 4;
                WriteValue(index, sub, f + 4, size);
            }
            applicationRunning_ = false;
            leave_ = Leave::Restart;
            return Answer(0x60, index, sub, kApplicationStartMarker);
        }
        // A transfer still under way is given up for this one.
        if (transfer_ != Transfer::None) EndDomain();
        if (f[0] & 0x02) {  // expedited
            size_t size = (f[0] & 0x01) ? 4 - ((f[0] >> 2) & 3) : 4;
            if (uint8_t reason = WriteValue(index, sub, f + 4, size)) return AbortFrame(index, sub, reason);
            Record({index, sub, std::vector<uint8_t>(f + 4, f + 4 + size)});
            return Answer(0x60, index, sub, 0);
        }
        if (index != 0x30F1 && index != 0x30F7) return AbortFrame(index, sub, kReasonIndex);
        if (sub != 0) return AbortFrame(index, sub, kReasonSubindex);
        transfer_ = Transfer::Download;
        index_ = index;
        sub_ = sub;
        toggle_ = 0;
        domain_.clear();
        return Answer(0x60, index, sub, 0);
    }
    case 0: {  // download segment
        if (transfer_ != Transfer::Download) return AbortFrame(index, sub, kReasonNotStarted);
        const uint8_t t = (f[0] >> 4) & 1;
        if (t != toggle_) return AbortFrame(index, sub, kReasonToggle);
        // In the small form bits 1 to 3 give the unused bytes: command 0x05 has 2 unused, so 5
        // data bytes, and its bit 0 marks the last segment. In the large form everything after the
        // command byte is data.
        size_t count = options_.largeForm ? length - 1 : 7 - ((f[0] >> 1) & 7);
        // Has to precede the copy: count can be 7, and a shorter frame would be read past its end.
        if (!options_.largeForm && length < 8) return AbortFrame(index, sub, kReasonParameters);
        if (count > options_.blockSize) return AbortFrame(index, sub, kReasonParameters);
        domain_.insert(domain_.end(), f + 1, f + 1 + count);
        toggle_ ^= 1;
        if (f[0] & 0x01) {
            // FinishDomain needs domain_ and slot_, so EndDomain may clear them only afterwards;
            // on a refusal AbortFrame does the clearing.
            if (uint8_t reason = FinishDomain()) return AbortFrame(index, sub, reason);
            EndDomain();
        }
        std::vector<uint8_t> answer(8, 0);
        answer[0] = static_cast<uint8_t>(0x20 | t << 4);
        return {answer};
    }
    case 2: {  // initiate upload
        if (transfer_ != Transfer::None) EndDomain();
        if (index != 0x30F9) {
            uint32_t value;
            switch (index) {
            case 0x30FC: value = requestParameter_; break;
            case 0x30F5: value = length_; break;
            case 0x30F6: value = address_; break;
            default: return AbortFrame(index, sub, kReasonIndex);
            }
            return Answer(0x43, index, sub, value);
        }
        if (sub != 0) return AbortFrame(index, sub, kReasonSubindex);
        const uint32_t start = (uint32_t(slot_) << 20) + address_;
        const bool zorb = uploadParams_[0] & 0x10;
        if (uint64_t(start & 0xFFFFFFFFu) + length_ > options_.memorySize)
            return AbortFrame(index, sub, kReasonMemorySize);
        // The whole range is copied now, so the segments deliver the memory as it was at this
        // request, even if it changes meanwhile.
        domain_ = (zorb ? zorb5 : flash).Read(start, length_);
        Record({index, sub, {}});
        // Up to four bytes fit into the answer itself: two bytes give n = 2 and the command 0x4B.
        // The word is built before EndDomain empties domain_.
        if (domain_.size() <= 4) {
            uint8_t n = static_cast<uint8_t>(4 - domain_.size());
            uint32_t word = 0;
            for (size_t i = 0; i < domain_.size(); ++i) word |= uint32_t(domain_[i]) << (8 * i);
            EndDomain();
            // Bit 0x40 of the parameters keeps the boot loader running; without it the end of the
            // upload starts the application.
            if (!(uploadParams_[0] & 0x40)) StartApplication();
            return Answer(static_cast<uint8_t>(0x43 | n << 2), index, sub, word);
        }
        transfer_ = Transfer::Upload;
        index_ = index;
        sub_ = sub;
        toggle_ = 0;
        uploadPosition_ = 0;
        return Answer(0x41, index, sub, static_cast<uint32_t>(domain_.size()));
    }
    case 3: {  // upload segment request
        if (transfer_ != Transfer::Upload) return AbortFrame(index, sub, kReasonNotStarted);
        const uint8_t t = (f[0] >> 4) & 1;
        if (t != toggle_) return AbortFrame(index, sub, kReasonToggle);
        toggle_ ^= 1;
        const size_t room = options_.largeForm ? options_.blockSize : 7;
        // Twenty bytes in the small form go out as 7, 7 and 6; the last segment has one unused
        // byte and toggle 0, so its command is 0x03.
        const size_t count = std::min(room, domain_.size() - uploadPosition_);
        const bool last = uploadPosition_ + count == domain_.size();
        uint8_t cmd = static_cast<uint8_t>((flipToggle ? t ^ 1 : t) << 4 | (last ? 1 : 0));
        std::vector<uint8_t> answer;
        if (options_.largeForm) {
            answer.assign(1 + count, 0);
        } else {
            cmd |= static_cast<uint8_t>((7 - count) << 1);
            answer.assign(8, 0);
        }
        answer[0] = cmd;
        std::memcpy(answer.data() + 1, domain_.data() + uploadPosition_, count);
        uploadPosition_ += count;
        if (last) {
            EndDomain();
            if (!(uploadParams_[0] & 0x40)) StartApplication();
        }
        return {answer};
    }
    default: return {};
    }
}

// Returns 0 or the abort reason. Subindex and size are checked before a value is stored; d must
// point to at least size bytes.
uint8_t BootLoaderServer::WriteValue(uint16_t index, uint8_t sub, const uint8_t* d, size_t size)
{
    auto need = [&](size_t n) { return size >= n; };
    switch (index) {
    case 0x30FC:
        if (sub != 0) return kReasonSubindex;
        if (!need(4)) return kReasonParameters;
        requestParameter_ = U32(d);
        return 0;
    // Subindex 0 means flash and 1 means RAM. The choice is kept in hexSub_ because the domain
    // itself arrives at subindex 0 of another object.
    case 0x30F0:
        if (sub > 1) return kReasonSubindex;
        if (!need(4)) return kReasonParameters;
        std::memcpy(hexParams_, d, 4);
        hexSub_ = sub;
        return TakeFlash(sub, hexParams_);
    case 0x30F4:
        if (sub > 1) return kReasonSubindex;
        if (!need(4)) return kReasonParameters;
        std::memcpy(binParams_, d, 4);
        binSub_ = sub;
        return TakeFlash(sub, binParams_);
    case 0x30F5:
        if (sub != 0) return kReasonSubindex;
        if (!need(4)) return kReasonParameters;
        length_ = U32(d);
        return 0;
    case 0x30F6:
        if (sub != 0) return kReasonSubindex;
        if (!need(4)) return kReasonParameters;
        // The value is an offset followed by a segment: bytes 34 12 00 80 give 0x8000 * 16 +
        // 0x1234 = 0x81234.
        address_ = uint32_t(U16(d + 2)) * 16 + U16(d);
        return 0;
    case 0x30F8:
        if (sub != 0) return kReasonSubindex;
        if (!need(4)) return kReasonParameters;
        std::memcpy(uploadParams_, d, 4);
        return 0;
    case 0x30FB:
        if (sub != 0) return kReasonSubindex;
        if (!need(2)) return kReasonParameters;
        slot_ = U16(d);
        return 0;
    default: return kReasonIndex;
    }
}

uint8_t BootLoaderServer::FinishDomain()
{
    // Recorded before any check, so a refused domain shows up in writes too.
    Record({index_, sub_, domain_});
    if (index_ == 0x30F1) return ApplyHexDomain(domain_);
    // A block of the image: exactly the announced length, at the announced address.
    if (domain_.size() != length_) return kReasonParameters;
    const uint32_t start = (uint32_t(slot_) << 20) + address_;
    if (BeyondFlash(binSub_, binParams_[0], start, length_)) return kReasonMemorySize;
    Space(binSub_, binParams_[0] & 0x08).Write(start, domain_.data(), domain_.size());
    qzsim::AppendBounded(binBlocks, BinBlock{start, length_, binParams_[0]}, kRecordLimit);
    // The data is already in memory here: a nonzero reason aborts the transfer and skips the
    // application start, but does not undo the write.
    if (onStored) {
        if (uint8_t reason = onStored({false, binSub_ == 1 && !(binParams_[0] & 0x08), start, length_})) return reason;
    }
    if (!(binParams_[0] & 0x40)) StartApplication();  // the last block, and the loader is to be left
    return 0;
}

// Each record is binary: a colon, the count, the offset low byte first, the type, then the
// payload, with no checksum byte. The bytes 3A 02 10 00 00 AA BB put AA BB at offset 0x0010 and
// advance pos by 7. Records are applied as they are read, so those before a malformed one stay
// written.
uint8_t BootLoaderServer::ApplyHexDomain(const std::vector<uint8_t>& d)
{
    uint32_t base = 0;
    bool end = false;
    MemorySpace& space = Space(hexSub_, hexParams_[0] & 0x08);
    const uint32_t slotBase = uint32_t(slot_) << 20;
    size_t pos = 0;
    while (pos < d.size() && !end) {
        if (pos + 5 > d.size()) return kReasonParameters;
        const uint8_t count = d[pos + 1];
        const uint16_t offset = U16(&d[pos + 2]);
        const uint8_t type = d[pos + 4];
        if (d[pos] != ':' || pos + 5 + count > d.size()) return kReasonParameters;
        const uint8_t* payload = &d[pos + 5];
        switch (type) {
        case 0: {
            uint32_t address = slotBase + base + offset;
            if (BeyondFlash(hexSub_, hexParams_[0], address, count)) return kReasonMemorySize;
            space.Write(address, payload, count);
            break;
        }
        case 1: end = true; break;
        // Types 2 and 4 replace the base for the data records after them: payload 00 80 in type 2
        // and 08 00 in type 4 both give 0x80000.
        case 2:
            if (count != 2) return kReasonParameters;
            base = uint32_t(U16(payload)) << 4;
            break;
        case 4:
            if (count != 2) return kReasonParameters;
            base = uint32_t(U16(payload)) << 16;
            break;
        case 3:
        case 5:
            if (count != 4) return kReasonParameters;
            break;
        default: return kReasonParameters;
        }
        ++hexRecords;
        pos += 5 + count;
    }
    // A domain without an end record is accepted, but it is neither reported to onStored nor
    // followed by an application start.
    if (end && onStored) {
        if (uint8_t reason = onStored({true, hexSub_ == 1 && !(hexParams_[0] & 0x08), 0, 0})) return reason;
    }
    if (end && !(hexParams_[0] & 0x40)) StartApplication();
    return 0;
}

}  // namespace qzsim
