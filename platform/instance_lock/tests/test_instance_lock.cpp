// The single-instance lock in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "InstanceLock.h"

namespace {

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
    qzplatform::InstanceLock first, second;
    ASSERT_TRUE(first.Acquire(path));
    std::string error;
    EXPECT_FALSE(second.Acquire(path, &error));
    EXPECT_EQ(error, "already held");
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_TRUE(second.Acquire(path));
    std::filesystem::remove_all(dir);
}

TEST(InstanceLock, MissingFolderIsAnErrorAndPathFollowsTheEnvironment)
{
    qzplatform::InstanceLock lock;
    std::string error;
    EXPECT_FALSE(lock.Acquire("/nonexistent-folder/x.lock", &error));
    EXPECT_NE(error.find("/nonexistent-folder/x.lock"), std::string::npos);
    ::setenv("QZ_INSTANCE_LOCK_DIR", "/some/dir", 1);
    EXPECT_EQ(qzplatform::InstanceLockPath("QZ_TALVO_9_HOST"), "/some/dir/QZ_TALVO_9_HOST.lock");
    ::unsetenv("QZ_INSTANCE_LOCK_DIR");
}

}  // namespace
