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
    // has it ("already held"), or the file cannot be opened, or its folder is not private to
    // this user (another owner, writable by others); `error` then tells which.
    bool Acquire(const std::string& path, std::string* error = nullptr);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

// The lock file of the named instance for this user: in $QZ_INSTANCE_LOCK_DIR when set, else
// in $XDG_RUNTIME_DIR, else in the folder /tmp/qz-<user id>, which it creates (mode 0700).
std::string InstanceLockPath(const std::string& name);

// True when `folder` is a folder (no link) of this user that no other user can write; else
// false with the reason in `error`.
bool PrivateFolder(const std::string& folder, std::string* error);

}  // namespace qzplatform
