#include "DeviceExtensions.h"

#include "DeviceModel.h"
#include "config/ConfigService.h"
#include "setup/SetupTeachService.h"

namespace qzsim {

void InstallDeviceExtensions(DeviceModel& model)
{
    // One call per command set.
    model.SetExtension(std::make_shared<ConfigService>(model));
    model.SetExtension(std::make_shared<SetupTeachService>(model));
}

}  // namespace qzsim
