/*
 * Keeps one instance per user through flock on an open file; the descriptor in fd_ is the lock.
 * InstanceLockPath chooses the path, and Acquire has PrivateFolder check the folder before it
 * creates the file and tries the lock without waiting. Release unlocks and closes but leaves the
 * file on disk for the next holder.
 */
#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qzplatform {

InstanceLock::~InstanceLock() { Release(); }

bool PrivateFolder(const std::string& folder, std::string* error)
{
    // lstat looks at a link itself, so a link to a folder fails the S_ISDIR test.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (error) *error = folder + ": " + std::strerror(errno);
        return false;
    }
    // The first fault found is the one reported. 022 covers the write bits of group and others:
    // 0755 passes, 0770 does not.
    const char* fault = !S_ISDIR(st.st_mode)       ? "is no folder"
                        : st.st_uid != ::geteuid() ? "belongs to another user"
                        : (st.st_mode & 022) != 0  ? "can be written by other users"
                                                   : nullptr;
    if (fault && error) *error = folder + ": " + fault;
    return fault == nullptr;
}

bool InstanceLock::Acquire(const std::string& path, std::string* error)
{
    Release();
    // Another user who can write the folder could take or replace the lock file.
    const size_t slash = path.find_last_of('/');
    // "x.lock" gives ".", "/x.lock" gives "/", and "/a/x.lock" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!PrivateFolder(folder, error)) return false;
    // O_NOFOLLOW refuses a link in place of the file. O_CLOEXEC keeps the descriptor, and the lock
    // with it, from passing to programs started later.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close, which may change errno.
        const int e = errno;
        ::close(fd);
        if (error) *error = e == EWOULDBLOCK ? "already held" : path + ": " + std::strerror(e);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Release()
{
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

std::string InstanceLockPath(const std::string& name)
{
    // A variable that is set but empty counts as not set.
    if (const char* dir = std::getenv("QZ_INSTANCE_LOCK_DIR"); dir && *dir)
        return std::string(dir) + "/" + name + ".lock";
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return std::string(dir) + "/" + name + ".lock";
    // A folder of this user's own in /tmp; created private when missing (Acquire refuses one
    // that is not).
    const std::string folder = "/tmp/qz-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    return folder + "/" + name + ".lock";
}

}  // namespace qzplatform
