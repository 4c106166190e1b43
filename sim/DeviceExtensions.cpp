/*
 * Attaches the boot loader and then the further command sets to a newly built model. The model
 * holds one handler per command byte and a later registration replaces an earlier one, so the
 * order of the calls decides who serves a shared command. Keep the marked sets after those they
 * cover.
 */
#include "DeviceExtensions.h"

#include "DeviceModel.h"
#include "DevsimBootLoader.h"
#include "config/ConfigService.h"
#include "diag/DiagnosticService.h"
#include "run/RunService.h"
#include "scanner/ScannerSetService.h"
#include "setup/SetupTeachService.h"
#include "system/SystemService.h"

namespace qzsim {

void InstallDeviceExtensions(DeviceModel& model)
{
    // One call per command set.
    qzsim::BootLoaderServer::Options boot;
    boot.flash = qzsim::FlashOfType;
    qzsim::AttachBootLoader(model, std::make_shared<qzsim::BootLoaderServer>(boot));
    model.SetExtension(std::make_shared<ConfigService>(model));
    model.SetExtension(std::make_shared<SetupTeachService>(model));
    model.SetExtension(std::make_shared<RunService>(model));  // over the setup teach
    model.SetExtension(std::make_shared<ScannerSetService>(model));
    model.SetExtension(std::make_shared<DiagnosticService>(model));
    model.SetExtension(std::make_shared<SystemService>(model));  // over every direct command
}

}  // namespace qzsim
