#pragma once
// Further command sets of the simulated device (function entries, scanner parameter sets,
// error buffer, PROFINET image blocks, the boot loader's download objects ...). Each set lives
// in a file of its own and adds one line to InstallDeviceExtensions; every new DeviceModel runs
// it after its built-in handlers, so an extension may also replace a built-in handler.
namespace qzsim {

class DeviceModel;
void InstallDeviceExtensions(DeviceModel& model);

}  // namespace qzsim
