#pragma once
// The simulator's options for the device's programs and what a clone copies: --firmware,
// --loader, --logic, --article, --hw-code, --serial, --no-firmware, --memory-seed,
// --device-type and --no-id-params.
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
    std::optional<uint32_t> memorySeed;  // memory area 3 and the flash configuration
    std::optional<uint32_t> deviceType;  // device parameter 28
    bool noIdentification = false;       // the device does not know parameters 75 to 78
    FirmwareDeviceOptions device;

    // Applies the versions and numbers given to a profile.
    void ApplyTo(DeviceProfile& profile) const;
};

// Takes argv[i] (and its value, advancing i) when it is one of these options: true when it
// was; error set when its value is wrong.
bool ParseFirmwareArgument(int argc, char** argv, int& i, FirmwareArguments& args, std::string& error);
std::string FirmwareOptionsUsage();

}  // namespace qzsim
