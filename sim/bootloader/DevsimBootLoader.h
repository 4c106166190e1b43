// Puts the simulated device into boot-loader mode: every output report carries one frame of
// the download protocol ([n][n bytes]) for the boot loader, each answer frame goes back as one
// input report; a status request outside an object transfer gets an empty status record. When the boot loader restarts (application start) the device leaves the bus
// and comes back after restartAway; the unplug fault takes it away until it is plugged in.
#pragma once

#include <chrono>
#include <memory>

#include "BootLoaderServer.h"
#include "DeviceModel.h"

namespace qzsim {

struct DevsimBootOptions {
    std::chrono::milliseconds restartAway{300};
    // Time between an output report and the input report that answers it (the two reports'
    // time on the bus).
    std::chrono::milliseconds answerDelay{0};
};

// Gives the model this boot loader (the model keeps it alive); it answers while the model is in
// boot-loader mode.
void AttachBootLoader(qzsim::DeviceModel& model, std::shared_ptr<BootLoaderServer> server,
                      const DevsimBootOptions& options = {});
// Attaches the boot loader and puts the model into boot-loader mode.
void InstallBootLoader(qzsim::DeviceModel& model, std::shared_ptr<BootLoaderServer> server,
                       const DevsimBootOptions& options = {});

}  // namespace qzsim
