// Writing a configuration file: the image's bytes with three header settings in their file
// form, written to a temporary file beside the target and renamed over it, so that a failed
// or interrupted save never leaves a damaged file behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

mode_t NewFileMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 0777;  // keep the target's permissions
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool WriteConfigFile(const std::string& path, const ConfigImage& image)
{
    if (path.empty()) return false;
    ConfigImage fileForm = image;
    ConfigHeader& h = fileForm.Header;
    if (h.InFunc1 == InputFunctionDefaults[0]) h.InFunc1 = -1;
    if (h.InFunc3 == InputFunctionDefaults[2]) h.InFunc3 = -1;
    h.MacId = ConvertMacIdFileForm(h.MacId);
    std::vector<uint8_t> bytes(CONFIG_IMAGE_SIZE);
    ImageToBytes(fileForm, bytes.data());

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, NewFileMode(path)) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The new name itself reaches the disk with its folder.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
