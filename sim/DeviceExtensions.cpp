#include "DeviceExtensions.h"

#include "DeviceModel.h"
#include "DevsimBootLoader.h"

namespace qzsim {

void InstallDeviceExtensions(DeviceModel& model)
{
    // One call per command set, e.g. InstallFunctionEntries(model);
    devsim::AttachBootLoader(model, std::make_shared<devsim::BootLoaderServer>());
}

}  // namespace qzsim
