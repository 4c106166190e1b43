#pragma once
// One simulated QZ Talvo9 with its application and its boot loader, as a firmware update sees
// it. While the application runs, a report that is no message is a loader frame: the first
// initiate download is answered with the application-start marker and the device restarts into
// its boot loader. When the boot loader starts the application (a transfer ended without
// staying), or a program restarts the device, it returns with its application only when flash
// holds a valid firmware identity record, else in its boot loader.
//
// What the device reports follows what was programmed (MemoryMap.h): firmware version, date
// and article from the identity record, the boot loader version from the boot image that
// PrgFld programs, the logic version from the logic data that ispProg programs. PrgFld acts
// only after IntHook, a valid boot image and JmpHook are in RAM, ispProg only on a valid logic
// section of the device's type; otherwise the boot loader aborts that download.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "BootLoaderServer.h"
#include "DeviceModel.h"

namespace qzsim {

struct FirmwareDeviceOptions {
    bool firmware = true;       // flash holds a valid application (else the device starts in its boot loader)
    uint32_t serial = 1234567;  // the device's own value in its flash configuration
    std::chrono::milliseconds restartAway{300};
    // Time between a loader frame and its answer (the two reports' time on the bus).
    std::chrono::milliseconds answerDelay{0};
};

// Everything a clone copies, read back from a device (tests compare two devices with it).
struct DeviceReadBack {
    std::vector<uint8_t> memoryArea3;  // 65,536 bytes
    std::vector<uint8_t> flashConfig;  // 32,768 bytes
    std::vector<uint8_t> bootLoader;   // the boot loader region, 32,768 bytes
    std::vector<uint8_t> firmware;     // the application region of flash, sectors 1 to 7
    SimVersion firmwareVersion, loaderVersion;
    uint8_t logicMajor = 0, logicMinorTenths = 0;
};

class FirmwareDevice {
public:
    // Gives `model` this device; flash is filled from the model's profile.
    static std::shared_ptr<FirmwareDevice> Install(DeviceModel& model, const FirmwareDeviceOptions& options = {});

    qzsim::BootLoaderServer& bootLoader() { return *server_; }
    // The device restarts (a program told it to). Call with the model locked; the caller's link
    // action takes the device off the bus for the restart.
    LinkAction Restart(DeviceModel& model);
    bool FirmwareValid() const;
    // Restarts so far (each takes the device off the bus for restartAway).
    unsigned restarts() const { return restarts_; }
    // Reads back the whole device; call with the model locked.
    DeviceReadBack ReadBack(DeviceModel& model);

    FirmwareDevice(DeviceModel& model, const FirmwareDeviceOptions& options);

private:
    void Serve(DeviceModel& model, const uint8_t* report, size_t size, Reply& reply);
    LinkAction Leave(DeviceModel& model, bool toApplication);
    uint8_t Stored(DeviceModel& model, const qzsim::BootLoaderServer::Stored& stored);
    void TakeIdentity(DeviceModel& model);

    FirmwareDeviceOptions options_;
    std::shared_ptr<qzsim::BootLoaderServer> server_;
    unsigned restarts_ = 0;
};

}  // namespace qzsim
