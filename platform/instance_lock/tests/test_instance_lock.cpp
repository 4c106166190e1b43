// The single-instance lock in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "InstanceLock.h"

namespace {

// Tries the lock, its folder check and the choice of its path on real folders under /tmp. mkdtemp
// makes a new folder with mode 0700, so it passes the private-folder check and each case can add
// its own files or subfolders. The tests that depend on environment variables change them for the
// whole process, so they cannot share it with code that reads them at the same time.
std::string TempFolder()
{
    char tmpl[] = "/tmp/qz_lock_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    return dir ? dir : "/tmp";
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases)
{
    const std::string dir = TempFolder();
    const std::string path = dir + "/QZ_TALVO_9_HOST.lock";
    // flock ties the lock to each separate open of the file, so two objects in one process compete
    // just as two programs would.
    qzplatform::InstanceLock first, second;
    ASSERT_TRUE(first.Acquire(path));
    std::string error;
    EXPECT_FALSE(second.Acquire(path, &error));
    EXPECT_EQ(error, "already held");
    EXPECT_FALSE(second.Held());
    first.Release();
    // The file is still there after Release; the second holder locks the existing one.
    EXPECT_TRUE(second.Acquire(path));
    std::filesystem::remove_all(dir);
}

TEST(InstanceLock, MissingFolderIsAnErrorAndPathFollowsTheEnvironment)
{
    qzplatform::InstanceLock lock;
    std::string error;
    EXPECT_FALSE(lock.Acquire("/nonexistent-folder/x.lock", &error));
    // Acquire looks up the folder itself before PrivateFolder does, so the message names the lock
    // file and not just its folder.
    EXPECT_NE(error.find("/nonexistent-folder/x.lock"), std::string::npos);
    ::setenv("QZ_INSTANCE_LOCK_DIR", "/some/dir", 1);
    // The folder need not exist: with the variable set, the path is only put together as text.
    EXPECT_EQ(qzplatform::InstanceLockPath("QZ_TALVO_9_HOST"), "/some/dir/QZ_TALVO_9_HOST.lock");
    ::unsetenv("QZ_INSTANCE_LOCK_DIR");
}

TEST(InstanceLock, FolderMustBePrivateToTheUser)
{
    const std::string dir = TempFolder();
    // Each row describes one folder and the reason expected after its name in the error text.
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        bool link;
        const char* error;  // nullptr: the lock is taken
    } cases[] = {
        {"private folder", 0700, false, false, nullptr},
        {"readable by others", 0755, false, false, nullptr},
        {"writable by others", 0777, false, false, "can be written by other users"},
        {"sticky /tmp-like folder", 01777, false, false, "can be written by other users"},
        {"writable by the group", 0770, false, false, "can be written by other users"},
        {"a link to a private folder", 0700, false, true, "is no folder"},
        {"another user's folder", 0700, true, false, "belongs to another user"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Only root can give a folder away, so for other users the case is skipped, not failed.
        if (c.otherOwner && ::geteuid() != 0) {
            std::cout << "skipped \"" << c.what << "\": giving a folder to another user needs root\n";
            continue;
        }
        const std::string real = dir + "/f" + std::to_string(n++);
        // The umask cuts the mode of a new folder, so chmod sets the exact bits afterwards.
        std::filesystem::create_directory(real);
        ::chmod(real.c_str(), c.mode);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
        }
        std::string folder = real;
        if (c.link) {
            folder = real + "-link";
            // The folder behind the link is private; the refusal must come from the link alone.
            std::filesystem::create_directory_symlink(real, folder);
        }
        qzplatform::InstanceLock lock;
        std::string error;
        EXPECT_EQ(lock.Acquire(folder + "/QZ_TALVO_9_HOST.lock", &error), c.error == nullptr) << c.what;
        if (c.error) {
            EXPECT_EQ(error, folder + ": " + c.error) << c.what;
            // The refusal has to come before the open that creates the file. Looking in the real
            // folder also covers the link case.
            EXPECT_FALSE(std::filesystem::exists(real + "/QZ_TALVO_9_HOST.lock")) << c.what;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(InstanceLock, WithoutRuntimeFolderTheLockLivesInAPrivateFolderInTmp)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the pointer from getenv may not outlive the unsetenv below.
    const std::string saved = runtime ? runtime : "";
    ::unsetenv("QZ_INSTANCE_LOCK_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string path = qzplatform::InstanceLockPath("QZ_TEST_INSTANCE");
    if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    const std::string folder = "/tmp/qz-" + std::to_string(::geteuid());
    EXPECT_EQ(path, folder + "/QZ_TEST_INSTANCE.lock");
    std::string error;
    EXPECT_TRUE(qzplatform::PrivateFolder(folder, &error)) << error;
    qzplatform::InstanceLock lock;
    EXPECT_TRUE(lock.Acquire(path, &error)) << error;
    lock.Release();
    // Only the file goes; the folder may hold this user's other locks.
    std::filesystem::remove(path);
}

}  // namespace
