/*
 * Plays the device's side of the report exchange. HandleReport unpacks one output report into a
 * SimMessage, asks MatchFault whether a fault applies, lets Dispatch run the handler for the
 * command byte, then bends the collected Reply to the fault and pads the result into input
 * reports. Handlers work on shared state (parameters, memory areas, information blocks, status)
 * that the constructor fills before it installs them. One recursive mutex guards that state, so a
 * handler running under HandleReport may call the locking methods again. In boot-loader mode
 * reports bypass faults and command handlers.
 */
#include "DeviceModel.h"

#include "ByteOrder.h"
#include "DeviceExtensions.h"
#include "RecordLimit.h"

#include <algorithm>
#include <cstring>

namespace qzsim {

namespace {

using qzplatform::GetU16;
using qzplatform::GetU32;
using qzplatform::PutU16;
using qzplatform::PutU32;

// The 63 message bytes less the 4 header bytes.
constexpr size_t kMaxPayload = 59;
// Entries each record of received requests keeps at most.
constexpr size_t kRecordLimit = 50000;
// A piece travels behind 6 bytes of area, address and count, so 49 data bytes make a payload of
// 55, within kMaxPayload.
constexpr size_t kMaxMemoryPiece = 49;
constexpr size_t kDumpAreaSize = 48008;
constexpr size_t kDeviceMemorySize = 65536;

// The size must be at least 9, since the year fills bytes 7 and 8. Bytes past those stay zero for
// the caller to fill.
std::vector<uint8_t> VersionBlock(const SimVersion& v, size_t size)
{
    std::vector<uint8_t> d(size, 0);
    d[0] = v.major;
    d[1] = v.minor;
    d[2] = v.patch;
    PutU16(&d[3], v.build);
    d[5] = v.day;
    d[6] = v.month;
    PutU16(&d[7], v.year);
    return d;
}

// Text longer than the field is cut without a terminator, shorter text is followed by zeros. The
// caller must keep offset + field within size, as the copy checks the field width alone.
std::vector<uint8_t> TextBlock(const std::string& text, size_t offset, size_t field, size_t size)
{
    std::vector<uint8_t> d(size, 0);
    std::memcpy(d.data() + offset, text.data(), std::min(text.size(), field));
    return d;
}

}  // namespace

// The offsets are the wire layout and independent of the struct's own padding. Signed values go
// out as their two's complement bits, so a currentValue of -1 fills bytes 30 to 33 with 0xFF.
void SimStatusRecord::Encode(uint8_t out[kSize]) const
{
    std::memset(out, 0, kSize);
    out[0] = stateBits;
    out[1] = errorBits;
    PutU32(out + 2, uint32_t(currentAngle));
    PutU32(out + 6, uint32_t(objectAngle));
    PutU16(out + 10, selectedFunction);
    PutU16(out + 12, runningFunction);
    PutU16(out + 14, resultFunction);
    PutU32(out + 16, uint32_t(resultObjectValue));
    PutU32(out + 20, uint32_t(resultCounter));
    PutU16(out + 24, inputBits);
    out[26] = outputBits;
    out[27] = dipSwitches;
    PutU16(out + 28, hexSwitches);
    PutU32(out + 30, uint32_t(currentValue));
    PutU32(out + 34, uint32_t(objectValue));
    PutU16(out + 38, moduleFlags);
    PutU16(out + 40, statusFlags);
    PutU32(out + 42, uint32_t(secondObjectValue));
    PutU16(out + 46, traceFunction);
    out[48] = traceState;
    out[49] = reserved;
}

// ---- Reply ----

void Reply::Answer(const uint8_t* payload, size_t length, uint8_t flags)
{
    SimMessage m;
    // Longer payloads are cut here, which keeps the copy inside bytes: 4 + 59 is exactly
    // kMessageSize.
    length = std::min(length, kMaxPayload);
    m.bytes[0] = request_.bytes[0];
    m.bytes[1] = kStartMark;
    m.bytes[2] = uint8_t(request_.command() | flags);
    m.bytes[3] = uint8_t(length);
    // A payload-free answer may pass a null pointer, as the boot-loader status answer does, and
    // memcpy must not be given one even for zero bytes.
    if (length) std::memcpy(m.bytes + 4, payload, length);
    m.length = uint8_t(4 + length);
    messages_.push_back(m);
}

void Reply::Error(uint8_t code, uint8_t section, std::optional<uint8_t> parameter)
{
    // The third byte is filled either way but sent only when a parameter was given. Error(6, 3) on
    // command 0x23 yields command byte 0xA3, length 2 and payload 06 03.
    uint8_t p[3] = {code, section, parameter.value_or(0)};
    Answer(p, parameter ? 3 : 2, 0x80);
}

void Reply::Raw(const uint8_t* message, size_t length)
{
    SimMessage m;
    // No header is built here: the caller supplies sequence number, start mark, command and length
    // itself.
    length = std::min(length, kMessageSize);
    std::memcpy(m.bytes, message, length);
    m.length = uint8_t(length);
    messages_.push_back(m);
}

void Reply::Report(std::vector<uint8_t> report, std::chrono::milliseconds delay)
{
    // HandleReport passes these on as they are, without padding, and places them after the replies
    // built from messages_.
    reports_.push_back(SimOutput{std::move(report), delay});
}

// ---- DeviceModel ----

DeviceModel::DeviceModel(DeviceProfile profile) : profile_(std::move(profile))
{
    const DeviceProfile& p = profile_;
    parameters_ = p.parameters;
    // The identity values overwrite whatever the profile's parameter table holds under the same
    // ids.
    parameters_[28] = int32_t(p.deviceType);
    if (p.paramVersion) parameters_[66] = int32_t(*p.paramVersion);
    if (p.identificationParams) {
        parameters_[75] = int32_t(p.controlUnitArticle);
        parameters_[76] = int32_t(p.controlUnitId);
        parameters_[77] = int32_t(p.scannerArticle);
        parameters_[78] = int32_t(p.scannerId);
    }
    // Must follow the assignments above: a refused id has to be absent even if it was just set,
    // because the parameter handlers answer an unknown object when the lookup fails.
    for (uint16_t id : p.refusedParameters) parameters_.erase(id);

    std::vector<uint8_t>& dump = memory_[2];
    dump.resize(kDumpAreaSize);
    // The first term repeats every 256 bytes; the xor with the page number makes the pages differ,
    // so data read from a wrong page shows up. Byte 0 is 0x03, byte 256 is 0x02.
    for (size_t i = 0; i < dump.size(); ++i) dump[i] = uint8_t((i * 7 + 3) ^ (i >> 8));
    std::vector<uint8_t>& mem = memory_[3];
    mem.resize(kDeviceMemorySize);
    FillSeeded(mem, p.memorySeed, 13, 1);

    // Information blocks, data from block byte 1 (message byte 5) on.
    blocks_[0] = TextBlock(p.familyText, 16, 32, 58);
    RefreshVersionBlocks();
    {
        std::vector<uint8_t> b7(18);
        for (size_t i = 0; i < b7.size(); ++i) b7[i] = uint8_t(0x70 + i);
        blocks_[7] = b7;
    }
    // An optional block that the profile does not supply is never created, and the 0x2A handler
    // then answers it as an unknown object.
    if (p.hwCode) {
        std::vector<uint8_t> b15(2);
        PutU16(b15.data(), *p.hwCode);
        blocks_[15] = b15;
    }
    if (p.deviceName) blocks_[19] = TextBlock(*p.deviceName, 2, 16, 18);
    {
        std::vector<uint8_t> b20(58);
        for (size_t i = 0; i < b20.size(); ++i) b20[i] = uint8_t(0x20 + i);
        blocks_[20] = b20;
        blocks_[25] = std::vector<uint8_t>(58, 0);
    }
    if (!p.tpsModuleInfo.empty()) {
        auto b30 = p.tpsModuleInfo;
        // Brings the profile's data to exactly 50 bytes, padding with zeros or cutting.
        b30.resize(50);
        blocks_[30] = b30;
    }
    blocks_[31] = TextBlock(p.stationName, 0, 58, 58);

    // Built-in handlers go in first so that the extensions can replace or wrap them, and both come
    // after the state is filled because the extensions receive this very model.
    InstallBuiltinHandlers();
    InstallDeviceExtensions(*this);
}

// Takes no lock itself; once the model is in use, call it from a handler or through Locked. Block
// 2 has 18 bytes when there is an article code, stored at 14 to 17, and 16 bytes otherwise, with
// bytes 9 to 11 left zero. The new blocks replace the old ones whole, so edits made directly to
// blocks 2 and 5 are lost.
void DeviceModel::RefreshVersionBlocks()
{
    const DeviceProfile& p = profile_;
    auto b2 = VersionBlock(p.firmware, p.articleCode ? 18 : 16);
    b2[12] = p.logicMajor;
    b2[13] = p.logicMinorTenths;
    if (p.articleCode) PutU32(&b2[14], *p.articleCode);
    blocks_[2] = b2;
    blocks_[5] = VersionBlock(p.loader, 9);
}

void DeviceModel::RegisterHandler(uint8_t command, CommandHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handlers_[command] = std::move(handler);
}

// Returns a copy, so a caller that wraps the old handler keeps it after registering its own under
// the same command.
CommandHandler DeviceModel::HandlerFor(uint8_t command)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = handlers_.find(command);
    return it == handlers_.end() ? CommandHandler{} : it->second;
}

void DeviceModel::SetBootLoaderHandler(BootLoaderHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bootLoaderHandler_ = std::move(handler);
}

void DeviceModel::SetApplicationFrameHandler(BootLoaderHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    applicationFrameHandler_ = std::move(handler);
}

void DeviceModel::SetLinkEndedHandler(std::function<void(DeviceModel&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    linkEndedHandler_ = std::move(handler);
}

void DeviceModel::LinkEnded()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (linkEndedHandler_) linkEndedHandler_(*this);
}

void DeviceModel::AddFault(const Fault& fault)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    faults_.push_back(fault);
    // faultSeen_ runs parallel to faults_, index by index, so both must grow and be cleared
    // together.
    faultSeen_.push_back(0);
}

void DeviceModel::ClearFaults()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    faults_.clear();
    faultSeen_.clear();
    // The shortened status outlives the fault that caused it, even once that fault's count is used
    // up; this is where it is lifted.
    shortStatusLength_.reset();
}

std::vector<uint8_t> DeviceModel::StatusPayload()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (bootLoader_) return {};
    std::vector<uint8_t> out(SimStatusRecord::kSize);
    status_.Encode(out.data());
    // A length above 50 leaves the record whole, since the minimum is taken against its real size.
    if (shortStatusLength_) out.resize(std::min<size_t>(*shortStatusLength_, out.size()));
    return out;
}

// Finds the number a fault's objectId is compared with. The scanner set commands are tested first
// because their low nibble, 9, has no case below. For the rest the low nibble picks the layout, so
// a read such as 0x23 and a store such as 0x03 share one. Payload bytes that were not received
// read as zero, because SimMessage starts out zeroed.
std::optional<uint16_t> DeviceModel::ObjectIdOf(const SimMessage& r)
{
    // Scanner parameter sets: reads and clears are aimed by set number, stores by block.
    if (r.command() == 0x29 || r.command() == 0x49) return r.payload()[0];
    if (r.command() == 0x09) return r.payload()[1];
    switch (r.command() & 0x0F) {
    case 0x2:  // a direct command: its sub-command
        if (r.command() == 0x02) return r.payload()[0];
        return std::nullopt;
    case 0x3: return GetU16(r.payload());      // parameter id
    case 0x4: return GetU16(r.payload());      // function number
    case 0x5: return r.payload()[0];           // memory area
    case 0xA: return r.payload()[0];           // information block
    case 0xE: return GetU16(r.payload() + 1);  // PROFINET image block: its number
    default: return std::nullopt;
    }
}

// Walks the faults in the order they were added and returns the first that fires; later ones do
// not see the request, so their skip counters stand still. The pointer leads into faults_, so that
// vector must not change until HandleReport is done with it.
Fault* DeviceModel::MatchFault(const SimMessage& request)
{
    for (size_t i = 0; i < faults_.size(); ++i) {
        Fault& f = faults_[i];
        if (f.count == 0) continue;
        if (f.command != 0 && f.command != request.command()) continue;
        // A command without an object id gives an empty optional, which never equals a set one, so
        // a fault aimed at an object passes it by.
        if (f.objectId && ObjectIdOf(request) != f.objectId) continue;
        // Counts matches even while skipping. With skip 2 and count 1, the counter reads 0, 1 and
        // 2 on the first three matches: the third one fires, and count then drops to 0, which
        // retires the fault. A negative count is never lowered.
        if (faultSeen_[i]++ < f.skip) continue;
        if (f.count > 0) --f.count;
        if (f.kind == FaultKind::ShortStatus) {  // a lasting state, beside any other fault
            shortStatusLength_ = f.statusLength;
            continue;
        }
        return &f;
    }
    return nullptr;
}

void DeviceModel::Dispatch(const SimMessage& request, Reply& reply)
{
    auto it = handlers_.find(request.command());
    if (it == handlers_.end()) {
        reply.Error(kErrUnknownObject, kSectionDevice);
        return;
    }
    it->second(*this, request, reply);
}

// Holds the lock from start to end, so requests are carried out one at a time. The action pointer
// may be null, and its target is written only when the device is to leave the bus, so the caller
// should pass it in a default state.
std::vector<SimOutput> DeviceModel::HandleReport(const uint8_t* report, size_t size, LinkAction* action)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<SimOutput> out;
    if (size == 0) return out;
    // Recorded before any check, so malformed reports and loader frames appear here although
    // received_ does not list them.
    AppendBounded(rawReports_, std::vector<uint8_t>(report, report + size), kRecordLimit);
    // The profile's length includes the report-id byte, which SimOutput leaves out: 65 gives 64
    // data bytes. A length of 0 falls back to 64.
    const size_t reportData = profile_.inputReportLength > 0 ? profile_.inputReportLength - 1u : 64u;

    SimMessage request;
    const uint8_t n = report[0];
    // Byte 0 gives the message length, 1 to 63, and the report must hold that many bytes behind
    // it: a length of 10 needs at least 11 bytes. Otherwise the request stays empty.
    const bool wellFormed = n >= 1 && n < 64 && size_t(n) + 1 <= size;
    if (wellFormed) {
        std::memcpy(request.bytes, report + 1, std::min<size_t>(n, kMessageSize));
        request.length = n;
        AppendBounded(sequences_, request.bytes[0], kRecordLimit);
    }

    // Reply keeps a reference to the request, so the request must be complete by now and outlive
    // it.
    Reply reply(request);
    if (bootLoader_) {
        // The boot loader's handler tells status requests from the frames of an open transfer;
        // without one, only status requests are answered.
        if (bootLoaderHandler_) {
            bootLoaderHandler_(*this, report, size, reply);
            if (action && reply.linkAction().unplug) *action = reply.linkAction();
        } else if (IsStatusRequest(request)) {
            reply.Answer(nullptr, 0);
        }
    } else {
        // A report that is no message is a loader frame: the application takes it only when it
        // has a boot loader to restart into; any other device ignores it.
        if (!wellFormed || n < 4 || request.bytes[1] != kStartMark) {
            if (!applicationFrameHandler_) return out;
            applicationFrameHandler_(*this, report, size, reply);
            if (action && reply.linkAction().unplug) *action = reply.linkAction();
            // Answers to a loader frame leave as whole reports; reply.messages() is not read on
            // this path.
            for (auto& r : reply.reports()) out.push_back(std::move(r));
            return out;
        }
        AppendBounded(received_, request, kRecordLimit);
        // Matched before dispatch, because a refusal must prevent the work and a ShortStatus fault
        // must already shorten the answer to this same request.
        Fault* fault = MatchFault(request);
        // A request refused with an error answer is not carried out.
        const bool refused =
            fault && (fault->kind == FaultKind::ErrorAnswer || fault->kind == FaultKind::ErrorAnswerNoParam);
        // The payload length byte is the sender's claim and handlers use it as a bound for
        // reading. Up to 59 such reads stay inside the 63 message bytes; a larger claim never
        // reaches a handler.
        if (request.payloadLength() > kMaxPayload) {
            reply.Error(kErrBadRequest, kSectionDevice);
        } else if (!refused) {
            Dispatch(request, reply);
            // A command that restarts the device takes it off the bus after its answer; a
            // swallowed request does nothing.
            const bool swallowed = fault && fault->kind == FaultKind::NoAnswer;
            if (action && reply.linkAction().unplug && !swallowed) *action = reply.linkAction();
        }
        if (fault) {
            switch (fault->kind) {
            case FaultKind::NoAnswer: reply.messages().clear(); break;
            case FaultKind::Late:
                // Messages carry no delay, so each one is packed into a full-size report that
                // does, and the messages are then dropped to keep them from going out twice.
                for (auto& m : reply.messages()) {
                    std::vector<uint8_t> r(reportData, 0);
                    r[0] = m.length;
                    std::memcpy(r.data() + 1, m.bytes, std::min<size_t>(m.length, reportData - 1));
                    reply.Report(std::move(r), fault->delay);
                }
                reply.messages().clear();
                break;
            case FaultKind::Foreign: {
                reply.messages().clear();
                SimMessage foreign;
                auto status = StatusPayload();
                foreign.bytes[1] = kStartMark;
                // The command nibble must differ from the request's: a request 0x23 gets a status
                // answer 0x21, while a request 0x21 gets 0x22. Raw is used below because Answer
                // would echo the request's command.
                foreign.bytes[2] = (request.command() & 0x0F) == 0x1 ? 0x22 : 0x21;
                foreign.bytes[3] = uint8_t(status.size());
                std::memcpy(foreign.bytes + 4, status.data(), status.size());
                reply.Raw(foreign.bytes, 4 + status.size());
                break;
            }
            case FaultKind::ErrorAnswer:
                // Dispatch was skipped, but an overlong payload may have left its own error
                // answer, which the fault's answer replaces.
                reply.messages().clear();
                reply.Error(fault->code, fault->section, fault->parameter);
                break;
            case FaultKind::ErrorAnswerNoParam:
                reply.messages().clear();
                reply.Error(fault->code, fault->section);
                break;
            case FaultKind::LengthByte64:
            case FaultKind::ShortReport:
                for (auto& m : reply.messages()) {
                    std::vector<uint8_t> r(reportData, 0);
                    r[0] = m.length;
                    std::memcpy(r.data() + 1, m.bytes, std::min<size_t>(m.length, reportData - 1));
                    // LengthByte64 keeps the full report and falsifies its length byte alone.
                    // ShortReport keeps the true length byte and drops the padding: a 54-byte
                    // status answer goes out as 55 bytes.
                    if (fault->kind == FaultKind::LengthByte64)
                        r[0] = 64;
                    else
                        r.resize(std::min<size_t>(r.size(), size_t(m.length) + 1));
                    reply.Report(std::move(r));
                }
                reply.messages().clear();
                break;
            case FaultKind::Unplug:
                reply.messages().clear();
                if (action) {
                    action->unplug = true;
                    action->replugAfter = fault->delay;
                }
                break;
            // MatchFault handles this kind itself and does not return it; the case only completes
            // the switch.
            case FaultKind::ShortStatus: break;
            }
        }
    }

    for (const SimMessage& m : reply.messages()) {
        std::vector<uint8_t> r(reportData, 0);
        // The length byte is lowered together with the copy when the input report is too small for
        // the message, so it matches the bytes actually sent. The rest of the report stays zero.
        const size_t len = std::min<size_t>(m.length, std::min<size_t>(kMessageSize, reportData - 1));
        r[0] = uint8_t(len);
        std::memcpy(r.data() + 1, m.bytes, len);
        out.push_back(SimOutput{std::move(r), {}});
    }
    for (auto& r : reply.reports()) out.push_back(std::move(r));
    return out;
}

void DeviceModel::InstallBuiltinHandlers()
{
    // Status.
    handlers_[0x21] = [](DeviceModel& m, const SimMessage&, Reply& reply) { reply.Answer(m.StatusPayload()); };

    // Direct commands: acknowledged and recorded; steps move the scanner.
    handlers_[0x02] = [](DeviceModel& m, const SimMessage& r, Reply& reply) {
        // One byte of sub-command and a 16-bit argument, all read below.
        if (r.payloadLength() < 3) {
            reply.Error(kErrBadRequest, kSectionDevice);
            return;
        }
        AppendBounded(m.directCommands_, std::vector<uint8_t>(r.payload(), r.payload() + r.payloadLength()),
                      kRecordLimit);
        const uint8_t sub = r.payload()[0];
        const uint16_t arg = GetU16(r.payload() + 1);
        switch (sub) {
        case 3:
            // Only the argument's low byte counts, in steps of 10: an argument of 5 adds 50. Any
            // such command, even with 0 steps, clears the zero position bit.
            m.status_.currentAngle += 10 * int32_t(arg & 0xFF);
            m.status_.stateBits &= uint8_t(~0x01);
            break;
        case 4:
            m.status_.currentAngle -= 10 * int32_t(arg & 0xFF);
            m.status_.stateBits &= uint8_t(~0x01);
            break;
        case 9:
            if ((arg & 0xFF) == 1) {  // factory defaults
                // A second model built from the same profile supplies the starting parameters,
                // including the identity values and the refused ids. Memory, status and the
                // request records keep their contents.
                DeviceModel fresh(m.profile_);
                m.parameters_ = fresh.parameters_;
            }
            break;
        default: break;
        }
        const uint8_t echo = sub;
        // Sub-commands without a case above are acknowledged in the same way.
        reply.Answer(&echo, 1);
    };

    // Device parameters.
    handlers_[0x23] = [](DeviceModel& m, const SimMessage& r, Reply& reply) {
        if (r.payloadLength() != 2) {
            reply.Error(kErrBadRequest, kSectionDevice);
            return;
        }
        const uint16_t id = GetU16(r.payload());
        auto it = m.parameters_.find(id);
        if (it == m.parameters_.end()) {
            reply.Error(kErrUnknownObject, kSectionDevice);
            return;
        }
        uint8_t p[6];
        PutU16(p, id);
        PutU32(p + 2, uint32_t(it->second));
        reply.Answer(p, sizeof p);
    };
    handlers_[0x03] = [](DeviceModel& m, const SimMessage& r, Reply& reply) {
        if (r.payloadLength() != 6) {
            reply.Error(kErrBadRequest, kSectionDevice);
            return;
        }
        const uint16_t id = GetU16(r.payload());
        auto it = m.parameters_.find(id);
        // Parameters 28 and 66 can be read but not stored, and an unknown id is refused rather
        // than created.
        if (it == m.parameters_.end() || id == 28 || id == 66) {
            reply.Error(kErrUnknownObject, kSectionDevice);
            return;
        }
        it->second = int32_t(GetU32(r.payload() + 2));
        reply.Answer(r.payload(), 2);
    };

    // Memory areas, in pieces of at most 49 bytes.
    handlers_[0x25] = [](DeviceModel& m, const SimMessage& r, Reply& reply) {
        if (r.payloadLength() != 6) {
            reply.Error(kErrBadRequest, kSectionDevice);
            return;
        }
        const uint8_t area = r.payload()[0];
        const uint32_t address = GetU32(r.payload() + 1);
        const uint8_t count = r.payload()[5];
        auto it = m.memory_.find(area);
        if (it == m.memory_.end()) {
            reply.Error(kErrUnknownObject, kSectionDevice);
            return;
        }
        // The address is checked first so that size minus address cannot wrap below zero. In an
        // area of 65536 bytes, address 65530 leaves 6, so a count of 10 is refused. Adding address
        // and count instead could overflow 32 bits. An address equal to the size passes with a
        // count of 0.
        if (count > kMaxMemoryPiece || address > it->second.size() || count > it->second.size() - address) {
            reply.Error(kErrBadRequest, kSectionDevice, area);
            return;
        }
        uint8_t p[6 + kMaxMemoryPiece];
        // The answer repeats area, address and count ahead of the data, so it can be matched to
        // its request.
        std::memcpy(p, r.payload(), 6);
        if (count) std::memcpy(p + 6, it->second.data() + address, count);
        reply.Answer(p, 6 + size_t(count));
    };
    handlers_[0x05] = [](DeviceModel& m, const SimMessage& r, Reply& reply) {
        const uint8_t count = r.payload()[5];
        // Reading the count before this check stays in bounds because the message buffer has a
        // fixed size. Bytes beyond the announced count are tolerated and ignored.
        if (r.payloadLength() < 6 || count > kMaxMemoryPiece || r.payloadLength() < 6u + count) {
            reply.Error(kErrBadRequest, kSectionDevice);
            return;
        }
        const uint8_t area = r.payload()[0];
        const uint32_t address = GetU32(r.payload() + 1);
        auto it = m.memory_.find(area);
        if (it == m.memory_.end()) {
            reply.Error(kErrUnknownObject, kSectionDevice);
            return;
        }
        // The same wrap-proof range test as for reads, made before the copy so that a refused
        // store changes nothing.
        if (address > it->second.size() || count > it->second.size() - address) {
            reply.Error(kErrBadRequest, kSectionDevice, area);
            return;
        }
        if (count) std::memcpy(it->second.data() + address, r.payload() + 6, count);
        reply.Answer(r.payload(), 6);
    };

    // Information blocks.
    handlers_[0x2A] = [](DeviceModel& m, const SimMessage& r, Reply& reply) {
        if (r.payloadLength() != 1) {
            reply.Error(kErrUnknownObject, kSectionDevice);
            return;
        }
        const uint8_t block = r.payload()[0];
        auto it = m.blocks_.find(block);
        if (it == m.blocks_.end()) {
            reply.Error(kErrUnknownObject, kSectionDevice);
            return;
        }
        uint8_t p[kMaxPayload] = {block};
        // The block number takes one payload byte, leaving 58 for data; block 20 fills that
        // exactly. Longer blocks, which an extension could put into the map, are cut.
        const size_t n = std::min(it->second.size(), kMaxPayload - 1);
        std::memcpy(p + 1, it->second.data(), n);
        reply.Answer(p, 1 + n);
    };
}

}  // namespace qzsim
