/*
 * Carries a save through three steps: Open creates the temporary file with its final permissions,
 * Write appends to it, and Commit flushes it and renames it over the target. The steps share two
 * members: fd_ is not negative while a save is under way, and temp_ is not empty while there is a
 * temporary name to remove. A failed Write is kept for Commit to report, so a caller may check
 * Commit alone. Discard works from the same two members and does nothing when both are clear,
 * which lets Open and the destructor call it at any time.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace qzplatform {

namespace {

unsigned long long (*g_nameSource)() = nullptr;

unsigned long long RandomNumber()
{
    if (g_nameSource) return g_nameSource();
    unsigned long long value = 0;
    // An error return of -1 becomes a huge unsigned number in this comparison, so failure and a
    // short read both take the fallback.
    if (::getrandom(&value, sizeof value, 0) != sizeof value) {
        // Without random numbers the names still differ by time and process.
        value = (static_cast<unsigned long long>(::getpid()) << 32) ^ static_cast<unsigned long long>(::time(nullptr));
    }
    return value;
}

// Writes the number as ten base-62 digits, lowest first: 0 ends the name in 0000000000, 1 in
// 1000000000 and 62 in 0100000000. The name extends the target's own path, which keeps both in one
// folder, as the rename needs them on one file system.
std::string TempName(const std::string& target)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    unsigned long long value = RandomNumber();
    std::string name = target + ".tmp-";
    for (int i = 0; i < 10; ++i) {
        name += kDigits[value % 62];
        value /= 62;
    }
    return name;
}

// The umask of the process, read without changing it (changing it would race other threads).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is octal text after the label, as in 0022; strtoul skips the white space
        // between them.
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // A file directly under the root needs its own case, since cutting at position 0 would leave
    // an empty path.
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SetError(std::string* error, const std::string& path, int code)
{
    if (error) *error = path + ": " + std::strerror(code);
}

}  // namespace

void SetTempNameSource(unsigned long long (*source)()) { g_nameSource = source; }

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::string& target, std::string* error, std::optional<mode_t> newMode, Mode policy)
{
    Discard();
    if (target.empty()) {
        SetError(error, target, ENOENT);
        return false;
    }
    // The permissions the saved file is to have.
    mode_t mode = 0;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            SetError(error, target, EISDIR);
            return false;
        }
        // With an old mode of 0600 and 0644 asked for, KeepExisting gives 0600 and Always gives
        // 0644. Always without a mode also keeps the old one.
        mode = policy == Mode::Always && newMode ? *newMode : st.st_mode & 07777;
    } else {
        mode = newMode ? *newMode : (0666 & ~CurrentUmask());
    }
    // Only the owner may open the file until its permissions are set: a reader who opened it
    // earlier would keep reading whatever it later holds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempName(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;  // a file or a link of that name: another name
            SetError(error, name, errno);
            return false;
        }
        // fchmod is not subject to the umask, so the file gets exactly the mode worked out above.
        if (::fchmod(fd, mode) != 0) {
            // Kept at once, because close and unlink may overwrite errno.
            const int e = errno;
            ::close(fd);
            ::unlink(name.c_str());
            SetError(error, name, e);
            return false;
        }
        // The members change only after every step has succeeded, so a failed Open leaves nothing
        // for Discard to remove.
        fd_ = fd;
        failed_ = false;
        writeErrno_ = 0;
        target_ = target;
        temp_ = std::move(name);
        return true;
    }
    SetError(error, target, EEXIST);
    return false;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    if (fd_ < 0 || failed_) return false;
    const char* p = static_cast<const char*>(data);
    // A write may take only part of the bytes; the loop goes on with the rest.
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            // A return of 0 sets no errno, so it is reported as a full disk.
            writeErrno_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::Commit(std::string* error)
{
    if (fd_ < 0) {
        SetError(error, target_, EBADF);
        return false;
    }
    int code = failed_ ? writeErrno_ : 0;
    if (code == 0 && ::fsync(fd_) != 0) code = errno;
    // The file is closed even after an earlier error, but the first error is the one reported.
    // Closing comes before the rename so that an error found only at close still stops it.
    if (::close(fd_) != 0 && code == 0) code = errno;
    fd_ = -1;
    if (code == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        SetError(error, target_, code);
        return false;
    }
    // From here the content lives under the target's name; a kept temporary name would make
    // Discard unlink a path that is no longer this object's.
    temp_.clear();
    // The new name itself reaches the disk with its folder.
    const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool WriteFileAtomically(const std::string& target, const void* data, size_t size, std::string* error,
                         std::optional<mode_t> mode, AtomicFile::Mode policy)
{
    AtomicFile file;
    if (!file.Open(target, error, mode, policy)) return false;
    // The result can be ignored, since Commit fails after a failed write and gives its reason.
    file.Write(data, size);
    return file.Commit(error);
}

}  // namespace qzplatform
