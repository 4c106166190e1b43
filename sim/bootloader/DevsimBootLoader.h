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
// boot-loader mode. A transfer under way ends when no program holds the device any more.
void AttachBootLoader(qzsim::DeviceModel& model, std::shared_ptr<BootLoaderServer> server,
                      const DevsimBootOptions& options = {});
// Attaches the boot loader and puts the model into boot-loader mode.
void InstallBootLoader(qzsim::DeviceModel& model, std::shared_ptr<BootLoaderServer> server,
                       const DevsimBootOptions& options = {});

// A message of the application protocol (start mark at byte 1) that reaches the boot loader
// outside an object transfer: a status request is answered with an empty status record, every
// other command belongs to the application and goes unanswered. No frame of the download
// protocol has the start mark there outside a transfer (the download objects' index bytes are
// 0xF0 to 0xFC). True when the report was such a message, which the object-transfer server then
// never sees: its answer to a sequence number read as a command byte would depend on that number.
bool TakeApplicationMessage(const BootLoaderServer& server, qzsim::Reply& reply);

}  // namespace qzsim
