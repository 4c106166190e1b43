// Fuzz entry point: the loader's settings from arbitrary input, read as a run reads them. The
// input holds up to three parts separated by NUL bytes: the command-line arguments (one a
// line), the configuration script and KONFIG.CFG. The USB product-name pattern that they give
// is expanded as the download library expands it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "LoaderSettings.h"
#include "UsbNamePattern.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

// A private folder for the script and KONFIG.CFG of each input, made once per process and
// removed when it ends.
class Folder {
public:
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qz_fuzz_loader_XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr);
        path_ = pattern + "/";
    }
    ~Folder()
    {
        std::remove((path_ + "job.DAT").c_str());
        std::remove((path_ + "KONFIG.CFG").c_str());
        std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, std::string_view content)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr);
    Require(std::fwrite(content.data(), 1, content.size(), f) == content.size());
    Require(std::fclose(f) == 0);
}

std::vector<std::string_view> Split(std::string_view text, char separator, size_t most)
{
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < most) {
        const size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    return parts;
}

bool Known(uint16_t status)
{
    return status == 0 || status == fwldr::kErrWrongParameters || status == fwldr::kErrScriptNotFound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts = Split(input, '\0', 3);
    parts.resize(3);
    static const Folder scratch;
    const std::string& folder = scratch.path();
    WriteFile(folder + "job.DAT", parts[1]);
    WriteFile(folder + "KONFIG.CFG", parts[2]);

    // The order of a run: defaults, KONFIG.CFG's language, the early language switch, every
    // argument while the status is 0, then the script (always the one of this input).
    fwldr::LoaderSettings s;
    fwldr::InitSettings(s);
    fwldr::ReadKonfigCfg(s, folder);
    const std::vector<std::string_view> args =
        parts[0].empty() ? std::vector<std::string_view>{} : Split(parts[0], '\n', SIZE_MAX);
    if (!args.empty() && fwldr::IsEarlyLanguageSwitch(args[0])) Require(fwldr::ParseSwitch(s, args[0]) == 0);
    for (std::string_view arg : args) {
        if (s.status != 0) break;
        s.status = fwldr::ApplyArgument(s, arg);
        Require(Known(s.status));
    }
    if (s.status == 0) {
        s.status = fwldr::ReadDatFile(s, folder + "job.DAT");
        Require(s.status == 0 || s.status == fwldr::kErrWrongParameters);
    }
    // Text settings never outgrow their fields, and a transport is one the loader knows.
    Require(s.fileName.size() <= fwldr::kMaxTextLength && s.usbNamePattern.size() <= fwldr::kMaxTextLength &&
            s.ipAddress.size() <= fwldr::kMaxTextLength && s.scriptName.size() <= fwldr::kMaxTextLength);
    Require(s.transport >= fwldr::TRANSPORT_CAN_ISA && s.transport <= fwldr::TRANSPORT_CAN_PEAK);

    // The first candidate names of the pattern: each a terminated text within its buffer.
    if (!s.usbNamePattern.empty()) {
        char name[256];
        int end = 0;
        int reset = 1;
        for (int i = 0; i < 1000 && !end; ++i, reset = 0) {
            std::memset(name, 0x5A, sizeof name);
            const int accepted = fwl::NextUsbDeviceName(reset, s.usbNamePattern.c_str(), name, &end);
            Require(std::memchr(name, 0, sizeof name) != nullptr);
            if (!accepted) Require(end == 1 && name[0] == 0);
        }
    }
    return 0;
}
