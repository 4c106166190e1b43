#pragma once
// The simulator's HID socket as a HidDevice (internal to the HID layer).
#include "HidPlatform.h"

namespace qzplatform::detail {

constexpr const char* kDevsimPrefix = "devsim:";

std::vector<std::string> DevsimSocketPaths();  // from QZ_DEVSIM
std::vector<HidInterfaceInfo> EnumerateDevsim();
bool ReadDevsimProductString(const std::string& socketPath, std::u16string& product);
std::unique_ptr<HidDevice> OpenDevsim(const std::string& socketPath, HidAccess access, int* osError);

std::vector<HidInterfaceInfo> EnumerateHidraw();
bool ReadHidrawProductString(const std::string& path, std::u16string& product);
std::unique_ptr<HidDevice> OpenHidraw(const std::string& path, HidAccess access, int* osError);

}  // namespace qzplatform::detail
