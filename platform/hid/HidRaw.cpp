// Real devices through hidapi's hidraw backend. hidapi reads input reports without the
// report-id byte and does not tell report lengths: those come from the report descriptor
// in sysfs.
#include <hidapi.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "HidSocket.h"

namespace qzplatform::detail {

namespace {

constexpr int kReadSliceMs = 100;  // a blocked read looks at Interrupt() this often

// Each entry point that uses hidapi calls this first; call_once keeps concurrent first calls from
// initialising twice.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

// Converts a zero-terminated wide string to UTF-16; null gives an empty string. A character above
// 0xFFFF becomes a surrogate pair: 0x1F600 leaves v = 0xF600, which yields 0xD83D and 0xDE00.
std::u16string FromWide(const wchar_t* w)
{
    std::u16string out;
    if (!w) return out;
    for (; *w; ++w) {
        const uint32_t c = uint32_t(*w);
        if (c > 0xFFFF) {
            const uint32_t v = c - 0x10000;
            out.push_back(char16_t(0xD800 + (v >> 10)));
            out.push_back(char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

// /dev/hidrawN -> its report descriptor from sysfs.
bool ReadDescriptor(const std::string& path, HidDescriptorSummary& summary)
{
    const size_t slash = path.find_last_of('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only a node name that starts with "hidraw" has an entry under this sysfs class; for any
    // other path the lengths stay unknown.
    if (node.rfind("hidraw", 0) != 0) return false;
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parser accepts zero bytes as a valid descriptor, so an empty read has to be turned into
    // a failure here.
    return !bytes.empty() && ParseHidReportDescriptor(bytes.data(), bytes.size(), summary);
}

// Owns the hidapi handle from construction on and closes it in the destructor. The path is kept to
// tell a removed node from other failures.
class HidrawDevice final : public HidDevice {
public:
    HidrawDevice(hid_device* dev, std::string path) : dev_(dev), path_(std::move(path)) {}
    ~HidrawDevice() override { hid_close(dev_); }

    int Write(const uint8_t* data, size_t size, int* osError) override
    {
        *osError = 0;
        // Cleared so that an older error is not taken for this call's when hidapi fails without
        // setting errno; EIO then stands in.
        errno = 0;
        const int n = hid_write(dev_, data, size);
        if (n < 0) {
            // Copied at once, because access() below may overwrite errno.
            const int e = errno;
            *osError = (e == ENODEV || ::access(path_.c_str(), F_OK) != 0) ? ENODEV : (e ? e : EIO);
            return -1;
        }
        return n;
    }

    HidReadResult Read(uint8_t* buffer, size_t size, int timeoutMs, size_t* received, int* osError) override
    {
        *received = 0;
        *osError = 0;
        if (size == 0) return HidReadResult::Error;
        // Long waits are cut into slices so that Interrupt() is noticed: 250 ms becomes 100, 100
        // and 50. A negative value never counts down and so waits without limit, while 0 polls
        // once and returns Timeout.
        int left = timeoutMs;
        for (;;) {
            if (interrupted_.load()) return HidReadResult::Interrupted;
            const int slice = left < 0 ? kReadSliceMs : std::min(left, kReadSliceMs);
            errno = 0;
            // Stored one byte further on, which leaves buffer[0] for the report id that hidapi's
            // hidraw data lacks here; hence also size - 1 and the later + 1.
            const int n = hid_read_timeout(dev_, buffer + 1, size - 1, slice);
            if (n > 0) {
                buffer[0] = 0;
                *received = size_t(n) + 1;
                return HidReadResult::Report;
            }
            if (n < 0) {
                const int e = errno;
                // A missing node counts as loss whatever errno says, so an unplugged device is
                // reported as Lost and not as a plain Error.
                if (e == ENODEV || ::access(path_.c_str(), F_OK) != 0) {
                    *osError = ENODEV;
                    return HidReadResult::Lost;
                }
                *osError = e ? e : EIO;
                return HidReadResult::Error;
            }
            if (left >= 0) {
                left -= slice;
                if (left <= 0) return HidReadResult::Timeout;
            }
        }
    }

    // The flag is never cleared, so an interrupted device stays unreadable for the rest of its
    // life; Write does not look at it.
    void Interrupt() override { interrupted_.store(true); }

private:
    hid_device* dev_;
    std::string path_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace

std::vector<HidInterfaceInfo> EnumerateHidraw()
{
    InitOnce();
    std::vector<HidInterfaceInfo> out;
    hid_device_info* list = hid_enumerate(0, 0);
    // hidraw lists one path once per usage pair of its top-level collections: keep one entry per
    // path, with the vendor pair 0xFF00/1 when the interface has it.
    for (hid_device_info* d = list; d; d = d->next) {
        if (!d->path) continue;
        const std::string path = d->path;
        HidInterfaceInfo* existing = nullptr;
        for (auto& e : out)
            if (e.path == path) existing = &e;
        if (existing) {
            // The vendor pair replaces whichever pair came first; any other later pair is dropped,
            // so the first one listed stays.
            if (d->usage_page == 0xFF00 && d->usage == 1) {
                existing->usagePage = 0xFF00;
                existing->usage = 1;
            }
            continue;
        }
        HidInterfaceInfo info;
        info.path = path;
        info.usagePage = d->usage_page;
        info.usage = d->usage;
        info.productString = FromWide(d->product_string);
        HidDescriptorSummary summary;
        // When the descriptor cannot be read or parsed, the entry is still listed and its lengths
        // keep their default of 0.
        if (ReadDescriptor(path, summary)) {
            info.inputReportLength = summary.inputReportLength;
            info.outputReportLength = summary.outputReportLength;
            // The descriptor's usage is only a fallback for when hidapi reports none, so it cannot
            // displace a vendor pair.
            if (info.usagePage == 0 && info.usage == 0) {
                info.usagePage = summary.usagePage;
                info.usage = summary.usage;
            }
        }
        out.push_back(std::move(info));
    }
    // Freed only after the loop, since each d and its strings belong to this list; the entries in
    // out hold copies.
    hid_free_enumeration(list);
    return out;
}

bool ReadHidrawProductString(const std::string& path, std::u16string& product)
{
    InitOnce();
    hid_device* dev = hid_open_path(path.c_str());
    if (!dev) return false;
    // One element more than the 128 passed below, and zeroed, so the text ends in a terminator
    // even at full length.
    wchar_t text[129] = {};
    const int r = hid_get_product_string(dev, text, 128);
    hid_close(dev);
    if (r != 0) return false;
    product = FromWide(text);
    return !product.empty();
}

// The access mode is not used: the handle is opened the same way for reading, writing or both.
std::unique_ptr<HidDevice> OpenHidraw(const std::string& path, HidAccess, int* osError)
{
    InitOnce();
    errno = 0;
    hid_device* dev = hid_open_path(path.c_str());
    if (!dev) {
        *osError = errno ? errno : ENODEV;
        return nullptr;
    }
    // The device object takes over the handle and closes it.
    return std::make_unique<HidrawDevice>(dev, path);
}

}  // namespace qzplatform::detail
