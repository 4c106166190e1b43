#include "DeviceExtensions.h"

#include "DeviceModel.h"

namespace qzsim {

void InstallDeviceExtensions(DeviceModel& model)
{
    // One call per command set, e.g. InstallFunctionEntries(model);
    (void)model;
}

}  // namespace qzsim
