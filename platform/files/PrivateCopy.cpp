/*
 * Reads the source once into memory and writes those bytes to a file of the same name in a fresh
 * folder. Take records the folder and the file as soon as each exists, so that Remove can clear up
 * after a failure at any later step as well as at the end.
 */
#include "PrivateCopy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qzplatform {

namespace {

// A new folder (mode 0700, under a name no one else holds) below the first of the runtime
// folder, the temporary folder and /tmp that takes one; "" when none does.
std::string MakeCopyFolder()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", ""}) {
        const char* base = *name ? std::getenv(name) : "/tmp";
        // An unset or empty variable is skipped, and the last entry, "", stands for /tmp.
        if (!base || !*base) continue;
        std::string folder = std::string(base) + "/qz-copy.XXXXXX";
        if (::mkdtemp(folder.data())) return folder;
    }
    return {};
}

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

PrivateCopy::~PrivateCopy() { Remove(); }

bool PrivateCopy::Take(const std::string& source, std::size_t limit, FileRead* why)
{
    Remove();
    std::string content;
    const FileRead read = ReadRegularFile(source, limit, content);
    if (why) *why = read;
    // A source over the limit stops here too, so a cut copy is not made.
    if (read != FileRead::Read) return false;

    const std::size_t slash = source.find_last_of('/');
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    if (name.empty()) return false;
    folder_ = MakeCopyFolder();
    if (folder_.empty()) return false;
    const std::string& folder = folder_;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && WriteAll(fd, content);
    // close can report a write error that write itself did not, so its result counts as well.
    if (fd >= 0 && ::close(fd) != 0) written = false;
    // Set even when writing failed: Remove needs the path to delete the partial file.
    if (fd >= 0) path_ = path;
    if (!written) {
        Remove();
        return false;
    }
    return true;
}

void PrivateCopy::Remove()
{
    // The file has to go before its folder, since rmdir fails on a folder that is not empty.
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
    path_.clear();
    folder_.clear();
}

}  // namespace qzplatform
