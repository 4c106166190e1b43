#include "UsbHid.h"

namespace fwl {

// The system's HID devices. Until the platform's HID layer is part of the build there is
// none, and the transport finds no device.
std::shared_ptr<HidBackend> SystemHidBackend() { return nullptr; }

}  // namespace fwl
