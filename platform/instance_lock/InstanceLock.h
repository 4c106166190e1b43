#pragma once
// One running instance per user: the running program holds an exclusive lock (flock) on a
// lock file named after the instance and keeps it until the process ends. A second program
// that tries to take the same lock is refused at once.
#include <string>

namespace qzplatform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();  // releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on `path` (created when missing, mode 0600). False when another holder
    // has it or the file cannot be opened; `error` then tells which.
    bool Acquire(const std::string& path, std::string* error = nullptr);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

// The lock file of the named instance for this user: in $QZ_INSTANCE_LOCK_DIR when set, else
// in $XDG_RUNTIME_DIR, else in /tmp with the user id in its name.
std::string InstanceLockPath(const std::string& name);

}  // namespace qzplatform
