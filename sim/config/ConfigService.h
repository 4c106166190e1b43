#pragma once
// The configuration side of the simulated device: its function entries, its setting
// parameters as the configuration writes them, the stop command and the scanning state,
// and the reset after a download.
//
// Function entries: the device holds 4 of them (family 0x10) or 512. A read (0x24) of an
// unused entry answers with bit 6 set and the number alone; a used one answers with the
// number and the record in the device's own record format (byte 1 of parameter 66): 52 bytes,
// more on a newer device (the extra bytes as stored), fewer on an older one. A write (0x04)
// stores the record and marks the entry used; the empty write (0x44) clears it.
//
// Parameter writes (0x03) of a parameter whose writes the device refuses are answered with
// the device's error 32 (ERR_QZR); every other write is the device's usual one.
//
// Direct commands (0x02): the stop (7) ends a running scan after a number of status
// requests (never, when told so); the system command (9) with reset (3) counts a reset.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DeviceModel.h"

namespace qzsim {

constexpr size_t kPackedFunctionSize = 52;

struct SimFunction {
    bool used = false;
    std::vector<uint8_t> record;  // the record as the device stores it (its own format's length)
};

// What the device does wrong with one function answer.
enum class FunctionAnswerFault {
    ShortAnswer,  // the payload length byte says `payloadLength` (below 54), bytes behind it zero
    LongAnswer,   // the payload length byte says `payloadLength`, the bytes from 58 on hold `fill`
    OtherNumber,  // the answer carries number + 1
};

struct FunctionFault {
    uint16_t function = 0;
    FunctionAnswerFault kind = FunctionAnswerFault::ShortAnswer;
    uint8_t payloadLength = 40;
    uint8_t fill = 0x5A;
};

class ConfigService {
public:
    // Registers the configuration commands on `model` and fills the setting parameters that
    // the profile's parameter version counts where the profile does not give them, with the
    // values of a factory-new device (each one a value that its setting accepts). Every DeviceModel installs one as its extension
    // (DeviceExtensions.cpp): model.Extension<ConfigService>().
    explicit ConfigService(DeviceModel& model);

    // State, to be read and changed with the model locked (DeviceModel::Locked).
    std::vector<SimFunction>& functions() { return functions_; }
    uint8_t recordFormat() const { return recordFormat_; }
    // Status requests after a stop until the scanning bit clears; -1: it never clears.
    int& scanEndsAfterPolls() { return scanEndsAfterPolls_; }
    // Parameter ids whose writes the device refuses (error 32), and those it does not know.
    std::set<uint16_t>& refusedWrites() { return refusedWrites_; }
    std::vector<FunctionFault>& functionFaults() { return functionFaults_; }
    int resets() const { return resets_; }
    int stops() const { return stops_; }

    // The 52-byte form of a used entry, or nullopt.
    std::optional<std::array<uint8_t, kPackedFunctionSize>> Packed(uint16_t function) const;
    // Stores a used entry (record in the 52-byte form; extra bytes for a newer device).
    void Store(uint16_t function, const std::array<uint8_t, kPackedFunctionSize>& packed,
               const std::vector<uint8_t>& extra = {});

    // The device parameter ids of the configuration settings, setting by setting in the
    // device's order (a split setting has two), and the setting count of each id list.
    static const std::vector<std::vector<uint16_t>>& SettingParameters();

private:
    void ReadFunction(DeviceModel& m, const SimMessage& request, Reply& reply);
    void WriteFunction(DeviceModel& m, const SimMessage& request, Reply& reply, bool empty);
    void WriteParameter(DeviceModel& m, const SimMessage& request, Reply& reply);
    void DirectCommand(DeviceModel& m, const SimMessage& request, Reply& reply);
    void Status(DeviceModel& m, const SimMessage& request, Reply& reply);

    CommandHandler baseWriteParameter_, baseDirect_, baseStatus_;
    std::vector<SimFunction> functions_;
    uint8_t recordFormat_ = 52;
    int scanEndsAfterPolls_ = 2;
    int pollsUntilStopped_ = -1;  // counting down after a stop; -1 no stop pending
    std::set<uint16_t> refusedWrites_;
    std::vector<FunctionFault> functionFaults_;
    int resets_ = 0;
    int stops_ = 0;
};

// The wire log of a run: one entry per received message, "<command>" followed by the object
// it names: "23:28" read parameter 28, "03:11" write parameter 11, "24:5" read function 5,
// "04:5"/"44:5" write function 5, "2A:2" information block 2, "02:7" stop, "02:9:3" reset,
// "21" status.
std::vector<std::string> WireLog(DeviceModel& model);

}  // namespace qzsim
