// Puts the simulated device into boot-loader mode: every output report carries one frame of
// the download protocol ([n][n bytes]) for the boot loader, each answer frame goes back as one
// input report. When the boot loader restarts (application start) the device leaves the bus
// and comes back after restartAway; the unplug fault takes it away until it is plugged in.
#pragma once

#include <chrono>
#include <memory>

#include "BootLoaderServer.h"
#include "DeviceModel.h"

namespace devsim {

struct DevsimBootOptions {
  std::chrono::milliseconds restartAway{300};
  // Time between an output report and the input report that answers it (the two reports'
  // time on the bus).
  std::chrono::milliseconds answerDelay{0};
};

// Installs the boot loader in the model; the model keeps it alive.
void InstallBootLoader(qzsim::DeviceModel& model, std::shared_ptr<BootLoaderServer> server,
                       const DevsimBootOptions& options = {});

}  // namespace devsim
