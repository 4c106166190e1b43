#include <cerrno>

#include "HidPlatform.h"
#include "UsbHid.h"

namespace fwl {
namespace {

// One opened interface: a read handle for the receive thread and a write handle for the
// caller's thread.
class PlatformConnection : public HidConnection {
public:
    PlatformConnection(std::unique_ptr<qzplatform::HidDevice> read, std::unique_ptr<qzplatform::HidDevice> write)
        : read_(std::move(read)), write_(std::move(write))
    {}

    int ReadReport(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        size_t received = 0;
        int osError = 0;
        switch (read_->Read(buffer, length, timeoutMs, &received, &osError)) {
        case qzplatform::HidReadResult::Report: return static_cast<int>(received);
        case qzplatform::HidReadResult::Timeout:
        case qzplatform::HidReadResult::Interrupted: return 0;
        case qzplatform::HidReadResult::Lost: return kLost;
        case qzplatform::HidReadResult::Error: break;
        }
        return kFailed;
    }

    int WriteReport(const uint8_t* report, size_t length, int timeoutMs) override
    {
        (void)timeoutMs;  // a report write of the layer returns once the device took it or failed
        int osError = 0;
        int n = write_->Write(report, length, &osError);
        if (n >= 0) return n;
        return osError == ENODEV || osError == ENOENT || osError == EPIPE ? kLost : kFailed;
    }

private:
    std::unique_ptr<qzplatform::HidDevice> read_;
    std::unique_ptr<qzplatform::HidDevice> write_;
};

class PlatformBackend : public HidBackend {
public:
    std::vector<HidInterfaceInfo> Enumerate() override
    {
        std::vector<HidInterfaceInfo> out;
        for (const qzplatform::HidInterfaceInfo& i : qzplatform::EnumerateHidInterfaces()) {
            if (i.usagePage != 0xFF00 || i.usage != 1) continue;
            out.push_back({i.path, i.inputReportLength, i.outputReportLength});
        }
        return out;
    }
    bool GetProductString(const std::string& path, std::u16string& product) override
    {
        return qzplatform::ReadHidProductString(path, product);
    }
    std::unique_ptr<HidConnection> Open(const std::string& path) override
    {
        int osError = 0;
        auto read = qzplatform::OpenHidDevice(path, qzplatform::HidAccess::Read, &osError);
        if (!read) return nullptr;
        auto write = qzplatform::OpenHidDevice(path, qzplatform::HidAccess::Write, &osError);
        if (!write) return nullptr;
        return std::make_unique<PlatformConnection>(std::move(read), std::move(write));
    }
};

}  // namespace

// The system's HID devices through the platform layer (hidraw, or the simulator's socket
// when QZ_DEVSIM names one).
std::shared_ptr<HidBackend> SystemHidBackend() { return std::make_shared<PlatformBackend>(); }

}  // namespace fwl
