// Chooses between the real devices (hidraw) and the simulator's socket.
#include "HidPlatform.h"

#include <cerrno>
#include <cstdlib>

#include "HidSocket.h"

namespace qzplatform {

// An empty variable counts as unset. The environment is read on each call, so the choice is not
// fixed at start.
bool HidUsesSimulator()
{
    const char* env = std::getenv("QZ_DEVSIM");
    return env && *env;
}

std::vector<HidInterfaceInfo> EnumerateHidInterfaces()
{
    return HidUsesSimulator() ? detail::EnumerateDevsim() : detail::EnumerateHidraw();
}

// socketPath is written only on a match: "devsim:/tmp/a" would give "/tmp/a".
static bool IsDevsimPath(const std::string& path, std::string& socketPath)
{
    const std::string prefix = detail::kDevsimPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    socketPath = path.substr(prefix.size());
    return true;
}

bool ReadHidProductString(const std::string& path, std::u16string& product)
{
    // Cleared here because the backends leave product untouched when they cannot open the device.
    product.clear();
    std::string socketPath;
    if (IsDevsimPath(path, socketPath)) return detail::ReadDevsimProductString(socketPath, product);
    return detail::ReadHidrawProductString(path, product);
}

std::unique_ptr<HidDevice> OpenHidDevice(const std::string& path, HidAccess access, int* osError)
{
    // The backends write through osError without a null check, so a caller that passes nullptr
    // gets a local one instead.
    int dummy = 0;
    if (!osError) osError = &dummy;
    *osError = 0;
    std::string socketPath;
    if (IsDevsimPath(path, socketPath)) return detail::OpenDevsim(socketPath, access, osError);
    return detail::OpenHidraw(path, access, osError);
}

}  // namespace qzplatform
