#pragma once
// Further command sets of the simulated device (function entries, scanner parameter sets,
// error buffer, PROFINET image blocks, the boot loader's download objects ...). Each set lives
// in a file of its own and adds one line to InstallDeviceExtensions; every new DeviceModel runs
// it after its built-in handlers, so an extension may also replace a built-in handler.
//
// A command set registers per command byte (DeviceModel::RegisterHandler). The boot loader
// registers its report handler (DeviceModel::SetBootLoaderHandler): while bootLoaderMode() is
// set, every output report goes to it, raw: outside an object transfer it answers status
// requests with an empty record and leaves the application's other messages unanswered; the
// loader's frames go to the download-object server. Its sources live in sim/bootloader/, whose
// CMakeLists.txt adds them to qz_devsim_lib.
namespace qzsim {

class DeviceModel;
void InstallDeviceExtensions(DeviceModel& model);

}  // namespace qzsim
