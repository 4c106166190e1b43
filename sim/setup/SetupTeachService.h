#pragma once
// The setup teach of the simulated device: a direct command (0x02) with sub-command 8 makes the
// device scan once with the function record the message carries and report the angle at which
// it met the tool.
//
// The command is acknowledged at once. The device then scans: the next status answers report
// scanning (state bit 1) for `pollsUntilResult` requests, then the result: OK (state bit 3)
// with the measured angle as the object angle (status record offset 6, hundredths of a degree),
// or KO (state bit 4) when no tool was found. The result stays in the status until the next
// setup teach. A message too short to carry the record is refused as a malformed request.
//
// What a scan measures: the fixed `measuredAngle` (or KO without `toolPresent`), or, when a
// sequence is set, its entries in turn, starting again after the last. A geometry sets the
// sequence from the device's own side: the scanner's pivot at the vertical distance from the
// tool axis, the wand along the perpendicular at the reference angle, so that a tool of length L
// is met at RA - atan((L - RTL) / VD), to the hundredth of a degree.
#include <array>
#include <cstdint>
#include <vector>

#include "DeviceModel.h"

namespace qzsim {

// One measurement of a setup teach: the angle (hundredths of a degree), or KO.
struct SetupMeasurement {
    bool toolPresent = true;
    int32_t angle = 0;
};

// The angles at which a scanner at vertical distance `vd` (mm) with reference angle `ra`
// (degrees) and reference tool length `rtl` (mm) meets tools of the given lengths (mm).
std::vector<SetupMeasurement> MeasureTools(double vd, double ra, double rtl, const std::vector<double>& tools);

class SetupTeachService {
public:
    // Registers on `model` over the direct-command and status handlers installed before it.
    explicit SetupTeachService(DeviceModel& model);

    // State, to be read and changed with the model locked (DeviceModel::Locked).
    int32_t& measuredAngle() { return measuredAngle_; }
    bool& toolPresent() { return toolPresent_; }
    int& pollsUntilResult() { return pollsUntilResult_; }
    // Measurements taken in turn (empty: the fixed angle); the next one to be taken.
    std::vector<SetupMeasurement>& sequence() { return sequence_; }
    size_t& nextInSequence() { return next_; }
    // The 55 payload bytes of every setup teach received, in order.
    const std::vector<std::array<uint8_t, 55>>& received() const { return received_; }

private:
    void DirectCommand(DeviceModel& m, const SimMessage& request, Reply& reply);
    void Status(DeviceModel& m, const SimMessage& request, Reply& reply);

    CommandHandler baseDirect_, baseStatus_;
    int32_t measuredAngle_ = 9000;
    bool toolPresent_ = true;
    int pollsUntilResult_ = 1;
    std::vector<SetupMeasurement> sequence_;
    size_t next_ = 0;
    int countdown_ = -1;  // status requests until the result; -1 no scan running
    std::vector<std::array<uint8_t, 55>> received_;
};

}  // namespace qzsim
