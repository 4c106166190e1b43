/*
 * Adds the setup teach to the device by wrapping the direct-command and status handlers already
 * installed. A teach command is passed to the earlier handler, recorded, and starts a countdown;
 * each status request then moves the countdown on before the earlier handler builds its answer.
 * When it reaches zero, one measurement is put into the shared status record, from the sequence if
 * there is one, else from the fixed values.
 */
#include "setup/SetupTeachService.h"

#include <algorithm>
#include <cmath>

#include "RecordLimit.h"

namespace qzsim {

namespace {
constexpr uint8_t kCmdDirect = 0x02;
constexpr uint8_t kCmdStatus = 0x21;
constexpr uint8_t kSubSetupTeach = 8;
constexpr uint8_t kPayload = 55;
constexpr uint8_t kStateScanning = 0x02;
constexpr uint8_t kStateOk = 0x08;
constexpr uint8_t kStateKo = 0x10;
}  // namespace

std::vector<SetupMeasurement> MeasureTools(double vd, double ra, double rtl, const std::vector<double>& tools)
{
    std::vector<SetupMeasurement> out;
    for (double length : tools) {
        // With vd 50, ra 90 and rtl 100, a tool of 120 gives atan(20 / 50) = 21.80 degrees, so
        // 68.20 degrees, stored as 6820. `vd` must not be zero.
        const double degrees = ra - std::atan((length - rtl) / vd) * 180.0 / 3.141592653589793;
        out.push_back(SetupMeasurement{true, int32_t(std::lround(degrees * 100.0))});
    }
    return out;
}

SetupTeachService::SetupTeachService(DeviceModel& model)
{
    // The earlier handlers must be fetched before the new ones are registered; afterwards the
    // lookup would return this service's own handler, which would then call itself.
    baseDirect_ = model.HandlerFor(kCmdDirect);
    baseStatus_ = model.HandlerFor(kCmdStatus);
    model.RegisterHandler(kCmdDirect,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { DirectCommand(d, r, y); });
    model.RegisterHandler(kCmdStatus, [this](DeviceModel& d, const SimMessage& r, Reply& y) { Status(d, r, y); });
}

void SetupTeachService::DirectCommand(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    const bool setupTeach = request.payloadLength() >= 1 && request.payload()[0] == kSubSetupTeach;
    // Refused before the earlier handler runs, so a short message changes nothing, and the copy of
    // 55 bytes below stays inside the payload.
    if (setupTeach && request.payloadLength() < kPayload) {
        reply.Error(kErrBadRequest, kSectionDevice);
        return;
    }
    if (baseDirect_) baseDirect_(m, request, reply);
    if (!setupTeach) return;
    std::array<uint8_t, 55> payload{};
    std::copy(request.payload(), request.payload() + kPayload, payload.begin());
    AppendBounded(received_, payload, 10000);
    // A new scan: the last result goes, the scanner leaves its zero position.
    m.status().stateBits =
        static_cast<uint8_t>((m.status().stateBits | kStateScanning) & ~(kStateOk | kStateKo | 0x01));
    // A negative setting counts as 0, because -1 in the countdown means that no scan is running.
    countdown_ = std::max(0, pollsUntilResult_);
}

void SetupTeachService::Status(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    // With a countdown of 2, two requests lower it to 0 and the third lands here, so that answer
    // already carries the result.
    if (countdown_ == 0) {
        SimStatusRecord& s = m.status();
        s.stateBits = static_cast<uint8_t>(s.stateBits & ~kStateScanning);
        SetupMeasurement taken{toolPresent_, measuredAngle_};
        if (!sequence_.empty()) {
            // Checked before use, because the sequence and the index can both be changed from
            // outside between two scans.
            if (next_ >= sequence_.size()) next_ = 0;
            taken = sequence_[next_++];
        }
        if (taken.toolPresent) {
            s.stateBits |= kStateOk;
            s.objectAngle = taken.angle;
        } else {
            s.stateBits |= kStateKo;
        }
        countdown_ = -1;
    } else if (countdown_ > 0) {
        --countdown_;
    }
    if (baseStatus_) baseStatus_(m, request, reply);
}

}  // namespace qzsim
