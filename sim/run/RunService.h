#pragma once
// The simulated device running records on direct command (0x02): start (sub-command 1) and
// teach (2) of the record a message carries, stored-function starts, clusters, stop, steps and
// the KO reset, with the status the device reports while and after it runs.
//
// Messages: payload byte 0 sub-command, bytes 1-2 function number (0xFFFF: the carried record
// runs on its own; n: stored function n is started), bytes 3-54 the 52-byte function record
// (mode at 16, flags at 20, object angle at 23, teach angle at 27, tolerance at 29). Sub-commands
// 1 and 2 with fewer than 55 payload bytes are refused as malformed requests (error 7). Every
// direct command the device takes is logged with its 55 payload bytes (zero behind a shorter
// message), in order.
//
// A run. Each start, teach, stop or KO reset clears OK and KO (state bits 3 and 4), except a
// latched KO. The device scans (state bit 1) for `pollsUntilResult` status requests, then
// reports the result:
// - teach: OK with the measured angle, or KO when there is no tool;
// - start: OK when the measured angle lies within the record's object angle +- tolerance, else
//   KO; mode 2 (go to the object angle) and mode 3 (go back to zero) move the scanner and end OK;
// - a stored-function run makes its function the active one (status offset 10), which it stays;
// - the measured angle stands at status offset 34 (ObjectValue); a stored-function run also
//   reports its number at 14, the angle at 16 and its counter, advanced, at 20; every finished
//   run writes its function (0xFFFF for a carried record) to 46, the state byte to 48 and toggles
//   bit 6 of the module flags at 38;
// - a KO of a stored-function start is latched: it stays until the KO reset (sub-command 6).
//
// Clusters. A record whose flag bits 1-3 are 0x02 (base) or 0x0E (fourth record) opens a
// cluster; R (0x06) and then L (0x0A) complete it, and the run starts with L. A lone R, L or
// plain record runs alone and drops an open cluster. After a base, the R angle stands at
// offset 42 and the L angle at 34; after a fourth record, the reverse. A start is OK when both
// lie within their records' tolerances.
//
// Stop (7) ends a run or a step without a result. A step (3 +, 4 -, speed in byte 1) moves the
// current angle (offsets 2 and 30) by the speed in tenths of a degree at once and again at each
// status request until the step stop (5). A setup teach (8) ends a run of this service.
//
// Error answers to chosen commands come from the model's faults: a fault on command 2 whose
// object id is a sub-command (qz_devsim --fault error,cmd=2,id=SUB,code=N).
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "DeviceModel.h"

namespace qzsim {

class RunService {
public:
    // Registers on `model` over the direct-command and status handlers installed before it.
    explicit RunService(DeviceModel& model);

    // The tool as the scanner meets it, in hundredths of a degree. State, to be read and changed
    // with the model locked (DeviceModel::Locked).
    int32_t& toolAngle() { return toolAngle_; }  // a single run
    int32_t& rAngle() { return rAngle_; }        // the R record of a cluster
    int32_t& lAngle() { return lAngle_; }        // the L record of a cluster
    bool& toolPresent() { return toolPresent_; }
    int& pollsUntilResult() { return pollsUntilResult_; }

    // What the device reports of its surroundings; each locks the model itself.
    void SetClusterTeachAllowed(bool allowed);  // module flags bit 2
    void SetIoModule(bool fitted);              // module flags bit 4
    void SetInputs(uint16_t bits);
    void SetOutputs(uint8_t bits);
    void SetDipSwitches(uint8_t bits);
    void SetHexSwitches(uint16_t value);

    // Read with the model locked.
    const std::vector<std::array<uint8_t, 55>>& received() const { return received_; }
    bool running() const { return countdown_ >= 0; }
    bool stepping() const { return stepDelta_ != 0; }
    bool koLatched() const { return koLatched_; }
    int32_t counter(uint16_t function) const;

private:
    enum class Kind { Plain, Base, R, L, Fourth };
    struct Carried {
        uint16_t function = 0xFFFF;
        uint8_t mode = 0;
        Kind kind = Kind::Plain;
        int32_t objectAngle = 0;
        uint16_t tolerance = 0;
    };

    void DirectCommand(DeviceModel& m, const SimMessage& request, Reply& reply);
    void Status(DeviceModel& m, const SimMessage& request, Reply& reply);
    void Run(DeviceModel& m, bool teach, std::vector<Carried> records);
    void Finish(DeviceModel& m);
    void ClearResult(DeviceModel& m);
    void SetModuleBit(uint16_t bit, bool on);

    DeviceModel& model_;
    CommandHandler baseDirect_, baseStatus_;
    int32_t toolAngle_ = 9000, rAngle_ = 4500, lAngle_ = 13500;
    bool toolPresent_ = true;
    int pollsUntilResult_ = 1;

    int countdown_ = -1;  // status requests until the result; -1 no run
    bool teach_ = false;
    std::vector<Carried> run_;      // the records of the run (one, or opener, R and L)
    std::vector<Carried> cluster_;  // an opened cluster waiting for R and L
    bool koLatched_ = false;
    int32_t stepDelta_ = 0;
    std::map<uint16_t, int32_t> counters_;
    std::vector<std::array<uint8_t, 55>> received_;
};

}  // namespace qzsim
