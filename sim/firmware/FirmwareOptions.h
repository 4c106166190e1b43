#pragma once
// The simulator's options for the device's programs: --firmware, --loader, --logic, --article,
// --hw-code, --serial and --no-firmware.
#include <optional>
#include <string>

#include "DeviceProfile.h"
#include "FirmwareDevice.h"

namespace qzsim {

struct FirmwareArguments {
    std::optional<SimVersion> firmware, loader;
    std::optional<std::pair<uint8_t, uint8_t>> logic;  // major, minor in tenths
    std::optional<uint32_t> article;
    std::optional<uint16_t> hwCode;
    FirmwareDeviceOptions device;

    // Applies the versions and numbers given to a profile.
    void ApplyTo(DeviceProfile& profile) const;
};

// Takes argv[i] (and its value, advancing i) when it is one of these options: true when it
// was; error set when its value is wrong.
bool ParseFirmwareArgument(int argc, char** argv, int& i, FirmwareArguments& args, std::string& error);
std::string FirmwareOptionsUsage();

}  // namespace qzsim
