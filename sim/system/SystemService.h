#pragma once
// The device's system command (direct command 0x02, sub-command 9) and the PROFINET module's
// image download (command 0x0E), seen from the device.
//
// System command: [4] = 9, [5] = what to do: 1 restore the factory defaults (the setting
// parameters and the function entries as a new device has them), 2 clear the EEPROM, 3 reset,
// 10 clear the non-volatile memory. The device acknowledges, then restarts: it leaves the bus
// and comes back after `restartAway` (a device with a boot loader restarts through it). Any
// other sub-command is refused (error 6). Faults: no restart (the command is carried out and
// acknowledged, the device stays on the bus); an error answer through DeviceModel faults
// (command 0x02, id 9).
//
// PROFINET image block: [3] = 59, [4] = 1, [5..8] block word (bits 0-30 the block number from
// 0, bit 31 the last block), [9..62] 54 image bytes. Blocks must come in order: a gap or a
// repeat is refused (error 7) and the image starts again at block 0. A block 0 always starts a
// new image. After the last block the module checks the image (MemoryMap.h: "QZ9TPSIM" and
// its version), restarts and then reports the image's version in information block 30; an
// image that is no module image is refused with error 7 and the module keeps its firmware.
// A device without a PROFINET module refuses the command (error 6). Faults at block n:
// DeviceModel faults with command 0x0E and id n (no answer, error answer ...).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DeviceModel.h"

namespace qzsim {

struct SystemOptions {
    bool restart = true;  // false: the device carries system commands out without restarting
    std::chrono::milliseconds restartAway{1000};
    bool checkProfinetImage = true;  // false: the module takes any image (block tests)
};

class SystemService {
public:
    // Installs over the direct-command handler in place now (so after the configuration and
    // run services) and adds the PROFINET block command.
    SystemService(DeviceModel& model, const SystemOptions& options = {});

    SystemOptions& options() { return options_; }
    // A device with a boot loader restarts through it (FirmwareDevice::Install sets this).
    void SetRestart(std::function<LinkAction(DeviceModel&)> restart) { restart_ = std::move(restart); }

    // State, with the model locked.
    const std::vector<uint8_t>& systemCommands() const { return systemCommands_; }  // sub-commands carried out
    unsigned restarts() const { return restarts_; }
    // The PROFINET side: the block word of every block received, in order.
    const std::vector<uint32_t>& profinetBlocks() const { return blockWords_; }
    // The image as it arrived (54 bytes per block, the last block's padding included).
    const std::vector<uint8_t>& profinetImage() const { return image_; }
    // The last image the module took over, and how often it restarted after one.
    const std::vector<uint8_t>& installedProfinetImage() const { return installed_; }
    unsigned profinetRestarts() const { return profinetRestarts_; }

private:
    void SystemCommand(DeviceModel& m, const SimMessage& request, Reply& reply);
    void ProfinetBlock(DeviceModel& m, const SimMessage& request, Reply& reply);
    static bool HasProfinetModule(DeviceModel& m);

    SystemOptions options_;
    CommandHandler baseDirect_;
    std::function<LinkAction(DeviceModel&)> restart_;
    std::vector<uint8_t> systemCommands_;
    unsigned restarts_ = 0;
    std::vector<uint32_t> blockWords_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> installed_;
    uint32_t nextBlock_ = 0;
    unsigned profinetRestarts_ = 0;
};

// Takes argv[i] when it is one of the options --no-restart, --restart-away MS or
// --tps-any-image: true when it was; error set when its value is wrong.
bool ParseSystemArgument(int argc, char** argv, int& i, SystemOptions& options, std::string& error);
std::string SystemOptionsUsage();

}  // namespace qzsim
