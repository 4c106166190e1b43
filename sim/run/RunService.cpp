/*
 * Wraps the device model's handlers for the direct and the status command, so that commands start
 * simulated runs and steps and status requests move them on. DirectCommand lets the earlier
 * handler answer first, then decodes what was accepted, gathers cluster records and hands complete
 * ones to Run, which only arms a countdown. No timer is involved: Status counts the requests down,
 * calls Finish when none are left and only then lets the earlier handler answer. Both paths share
 * countdown_, stepDelta_, koLatched_ and the model's status record.
 */
#include "run/RunService.h"

#include <algorithm>
#include <cstdlib>

#include "ByteOrder.h"

namespace qzsim {

namespace {

using qzplatform::GetI32;
using qzplatform::GetU16;

constexpr uint8_t kCmdDirect = 0x02;
constexpr uint8_t kCmdStatus = 0x21;
constexpr size_t kPayload = 55;

constexpr uint8_t kSubStart = 1, kSubTeach = 2, kSubStepPos = 3, kSubStepNeg = 4, kSubStepStop = 5, kSubKoReset = 6,
                  kSubStop = 7, kSubSetupTeach = 8;

constexpr uint8_t kStateZero = 0x01, kStateScanning = 0x02, kStateOk = 0x08, kStateKo = 0x10;
constexpr uint16_t kModuleClusterTeach = 0x04, kModuleIo = 0x10, kModuleToggle = 0x40;

constexpr uint8_t kModeGoPos = 2, kModeGoBack = 3;

bool Within(int32_t measured, int32_t object, uint16_t tolerance)
{
    // Both ends count as within: with object 8700 and tolerance 300, 9000 passes, while object
    // 8699 gives 301 and fails. The subtraction is done in 64 bits because two int32_t angles can
    // differ by more than int32_t holds.
    return std::llabs(int64_t(measured) - int64_t(object)) <= int64_t(tolerance);
}
}  // namespace

RunService::RunService(DeviceModel& model) : model_(model)
{
    // The handlers in place are fetched before the new ones are registered; fetched afterwards
    // they would be these lambdas, and each command would call itself without end. The lambdas
    // hold this, so the service must stay at its address while the model can still call them.
    baseDirect_ = model.HandlerFor(kCmdDirect);
    baseStatus_ = model.HandlerFor(kCmdStatus);
    model.RegisterHandler(kCmdDirect,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { DirectCommand(d, r, y); });
    model.RegisterHandler(kCmdStatus, [this](DeviceModel& d, const SimMessage& r, Reply& y) { Status(d, r, y); });
}

void RunService::SetModuleBit(uint16_t bit, bool on)
{
    model_.Locked([&](DeviceModel& m) {
        m.status().moduleFlags = uint16_t(on ? (m.status().moduleFlags | bit) : (m.status().moduleFlags & ~bit));
    });
}

void RunService::SetClusterTeachAllowed(bool allowed) { SetModuleBit(kModuleClusterTeach, allowed); }
void RunService::SetIoModule(bool fitted) { SetModuleBit(kModuleIo, fitted); }
void RunService::SetInputs(uint16_t bits)
{
    model_.Locked([&](DeviceModel& m) { m.status().inputBits = bits; });
}
void RunService::SetOutputs(uint8_t bits)
{
    model_.Locked([&](DeviceModel& m) { m.status().outputBits = bits; });
}
void RunService::SetDipSwitches(uint8_t bits)
{
    model_.Locked([&](DeviceModel& m) { m.status().dipSwitches = bits; });
}
void RunService::SetHexSwitches(uint16_t value)
{
    model_.Locked([&](DeviceModel& m) { m.status().hexSwitches = value; });
}

int32_t RunService::counter(uint16_t function) const
{
    auto it = counters_.find(function);
    return it == counters_.end() ? 0 : it->second;
}

void RunService::ClearResult(DeviceModel& m)
{
    // A latched KO is taken out of the mask: then only OK (0x08) is cleared, otherwise both
    // (0x18). The KO reset must therefore drop koLatched_ before it calls this.
    const uint8_t keep = koLatched_ ? kStateKo : 0;
    m.status().stateBits = uint8_t(m.status().stateBits & ~((kStateOk | kStateKo) & ~keep));
}

void RunService::DirectCommand(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    const uint8_t length = request.payloadLength();
    const uint8_t sub = length >= 1 ? request.payload()[0] : 0;
    const bool carriesRecord = sub == kSubStart || sub == kSubTeach;
    // This check comes before the earlier handler, so a short start or teach changes nothing and
    // is not logged. Other sub-commands may be shorter; the zero-filled copy below covers their
    // absent bytes.
    if (carriesRecord && length < kPayload) {
        reply.Error(kErrBadRequest, kSectionDevice);
        return;
    }
    if (baseDirect_) baseDirect_(m, request, reply);
    // Only what the handlers below took (an acknowledge echoing the command) goes further.
    if (reply.messages().empty() || (reply.messages().back().bytes[2] & 0x80)) return;

    std::array<uint8_t, kPayload> payload{};
    std::copy(request.payload(), request.payload() + std::min<size_t>(length, kPayload), payload.begin());
    received_.push_back(payload);

    SimStatusRecord& s = m.status();
    switch (sub) {
    case kSubStart:
    case kSubTeach: {
        ClearResult(m);
        Carried c;
        c.function = GetU16(payload.data() + 1);
        c.mode = payload[16];
        c.objectAngle = GetI32(payload.data() + 23);
        c.tolerance = GetU16(payload.data() + 29);
        switch (payload[20] & 0x0E) {
        case 0x02: c.kind = Kind::Base; break;
        case 0x06: c.kind = Kind::R; break;
        case 0x0A: c.kind = Kind::L; break;
        case 0x0E: c.kind = Kind::Fourth; break;
        default: c.kind = Kind::Plain; break;
        }
        const bool teach = sub == kSubTeach;
        // An opener replaces an open cluster and ends a pending countdown; R joins only a cluster
        // of one, L only a cluster of two. So run_ holds either one record or opener, R and L in
        // that order, which Finish relies on. The L message's sub-command decides between teach
        // and start.
        if (c.kind == Kind::Base || c.kind == Kind::Fourth) {
            cluster_ = {c};
            countdown_ = -1;
        } else if (c.kind == Kind::R && cluster_.size() == 1) {
            cluster_.push_back(c);
        } else if (c.kind == Kind::L && cluster_.size() == 2) {
            cluster_.push_back(c);
            Run(m, teach, std::move(cluster_));
            cluster_.clear();
        } else {
            cluster_.clear();
            Run(m, teach, {c});
        }
        break;
    }
    // Speed 20 gives 200 hundredths, 2 degrees a move; speed 0 gives 0, which counts as no step.
    case kSubStepPos:
    case kSubStepNeg:
        // The built-in handler has made the first move; the step goes on until its stop.
        stepDelta_ = (sub == kSubStepPos ? 10 : -10) * int32_t(payload[1]);
        s.currentValue = s.currentAngle;
        break;
    case kSubStepStop: stepDelta_ = 0; break;
    case kSubKoReset:
        koLatched_ = false;
        ClearResult(m);
        break;
    case kSubStop:
    case kSubSetupTeach: {
        // A stop ends what this service runs (a scan of other work ends on its own); a setup
        // teach takes the scanner over and reports through its own service.
        const bool ownRun = countdown_ >= 0;
        countdown_ = -1;
        cluster_.clear();
        stepDelta_ = 0;
        // ownRun was read before countdown_ was reset. Without a run of this service, the scan bit
        // and the function number belong to other work and stay as they are.
        if (!ownRun) break;
        s.runningFunction = 0xFFFF;
        if (sub == kSubStop) {
            ClearResult(m);
            s.stateBits = uint8_t(s.stateBits & ~kStateScanning);
        }
        break;
    }
    default: break;
    }
}

void RunService::Run(DeviceModel& m, bool teach, std::vector<Carried> records)
{
    SimStatusRecord& s = m.status();
    teach_ = teach;
    run_ = std::move(records);
    s.runningFunction = run_.front().function;
    // A stored function becomes the device's active function and stays so after its run.
    if (run_.front().function != 0xFFFF) s.selectedFunction = run_.front().function;
    s.stateBits = uint8_t((s.stateBits | kStateScanning) & ~kStateZero);
    // Negative settings are raised to 0, since -1 means no run. With 2, two status requests still
    // answer scanning and the third brings the result; with 0 the first one does.
    countdown_ = std::max(0, pollsUntilResult_);
}

void RunService::Finish(DeviceModel& m)
{
    SimStatusRecord& s = m.status();
    const Carried& first = run_.front();
    s.stateBits = uint8_t(s.stateBits & ~kStateScanning);
    s.runningFunction = 0xFFFF;

    bool ok = toolPresent_;
    int32_t measured = toolAngle_;
    if (run_.size() == 3) {
        // After a base the R angle goes to the second value and L to the first; after a fourth
        // record the reverse.
        const bool fromBase = first.kind == Kind::Base;
        s.secondObjectValue = fromBase ? rAngle_ : lAngle_;
        measured = fromBase ? lAngle_ : rAngle_;
        if (!teach_)
            ok = ok && Within(rAngle_, run_[1].objectAngle, run_[1].tolerance) &&
                 Within(lAngle_, run_[2].objectAngle, run_[2].tolerance);
    } else if (first.mode == kModeGoPos && !teach_) {
        measured = first.objectAngle;
        ok = true;
        s.currentAngle = first.objectAngle;
    } else if (first.mode == kModeGoBack && !teach_) {
        measured = 0;
        ok = true;
        s.currentAngle = 0;
        s.stateBits |= kStateZero;
    } else if (!teach_) {
        ok = ok && Within(toolAngle_, first.objectAngle, first.tolerance);
    }
    // A KO without a tool leaves the former angle standing; modes 2 and 3 report their target even
    // with no tool, because they set ok.
    if (toolPresent_ || ok) {
        s.objectValue = measured;
        s.currentValue = measured;
    }
    s.stateBits |= ok ? kStateOk : kStateKo;
    if (!ok && first.function != 0xFFFF) koLatched_ = true;

    if (first.function != 0xFFFF) {
        s.resultFunction = first.function;
        s.resultObjectValue = s.objectValue;
        // A first run finds no entry, which the map creates as 0, so it reports 1; KO runs count
        // too.
        s.resultCounter = ++counters_[first.function];
    }
    s.traceFunction = first.function;
    s.traceState = s.stateBits;
    s.moduleFlags ^= kModuleToggle;
    countdown_ = -1;
}

void RunService::Status(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    if (countdown_ == 0) {
        Finish(m);
    } else if (countdown_ > 0) {
        --countdown_;
    }
    if (stepDelta_ != 0) {
        SimStatusRecord& s = m.status();
        s.currentAngle += stepDelta_;
        s.currentValue = s.currentAngle;
        s.stateBits = uint8_t(s.stateBits & ~kStateZero);
    }
    if (baseStatus_) baseStatus_(m, request, reply);
}

}  // namespace qzsim
