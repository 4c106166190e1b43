/*
 * Exercises PrivateCopy on real files: a successful Take, its replacement and removal, the inputs
 * that are refused, and the choice of the folder that holds the copy. The fixture redirects
 * XDG_RUNTIME_DIR to an empty folder inside the temporary one, so an empty runtime folder proves
 * that nothing was left behind. Environment variables are shared by the whole process, so each
 * test run saves and restores what it changes.
 */
#include "PrivateCopy.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "TempFolderTest.h"

namespace fs = std::filesystem;
using qzplatform::FileRead;
using qzplatform::PrivateCopy;

namespace {

// The runtime folder points at a folder of the test's own: the copies' folders are made there.
class PrivateCopyTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because runtime is built from dir.
        TempFolderTest::SetUp();
        runtime = dir + "runtime";
        fs::create_directory(runtime);
        // The value is copied because setenv can invalidate the pointer from getenv. The optional
        // keeps an unset variable apart from one set to an empty string.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) previous = old;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override
    {
        if (previous) {
            ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        TempFolderTest::TearDown();
    }
    std::string Write(const char* name, const std::string& bytes)
    {
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool RuntimeEmpty() const { return fs::is_empty(runtime); }

    std::string runtime;
    std::optional<std::string> previous;
};

TEST_F(PrivateCopyTest, TheCopyIsTheFileUnderItsNameInAFolderOfItsOwn)
{
    // The explicit length 10 (5 + 1 + 4) keeps the zero byte and what follows it; a plain C string
    // would end after "clone".
    const std::string source = Write("bench.clns", std::string("clone\0data", 10));
    PrivateCopy copy;
    FileRead why = FileRead::Missing;
    ASSERT_TRUE(copy.Take(source, 100, &why));
    EXPECT_EQ(why, FileRead::Read);
    EXPECT_EQ(fs::path(copy.Path()).filename(), "bench.clns");
    // Two steps up from the file: the copy lies in a folder of its own, directly below the runtime
    // folder.
    EXPECT_EQ(fs::path(copy.Path()).parent_path().parent_path(), fs::path(runtime));
    EXPECT_EQ(Read(copy.Path()), std::string("clone\0data", 10));
    struct stat folder {
    }, file{};
    // lstat does not follow links, so a symbolic link in place of the folder or file would not
    // pass with its target's mode.
    ASSERT_EQ(::lstat(fs::path(copy.Path()).parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::lstat(copy.Path().c_str(), &file), 0);
    // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 07777, 0600u);

    // Nothing done to the file afterwards reaches the copy.
    Write("bench.clns", "changed");
    fs::remove(source);
    EXPECT_EQ(Read(copy.Path()), std::string("clone\0data", 10));

    // A second copy replaces the first; removing it leaves nothing behind.
    const std::string first = copy.Path();
    ASSERT_TRUE(copy.Take(Write("other.clns", "other"), 100));
    EXPECT_FALSE(fs::exists(fs::path(first).parent_path()));
    EXPECT_EQ(Read(copy.Path()), "other");
    copy.Remove();
    EXPECT_TRUE(copy.Path().empty());
    EXPECT_TRUE(RuntimeEmpty());
    {
        // The inner scope shows that the destructor removes the copy too, and that an empty file
        // can be copied.
        PrivateCopy scoped;
        ASSERT_TRUE(scoped.Take(Write("s.clns", ""), 100));
        EXPECT_TRUE(fs::exists(scoped.Path()));
    }
    EXPECT_TRUE(RuntimeEmpty());
}

TEST_F(PrivateCopyTest, WhatIsNoRegularFileWithinTheBoundGivesNoCopy)
{
    ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir + "zero");
    struct Case {
        const char* name;
        std::string path;
        FileRead why;
    } cases[] = {
        {"missing", dir + "missing.clns", FileRead::Missing},
        {"FIFO without a writer", dir + "fifo", FileRead::Unreadable},
        {"device node", dir + "zero", FileRead::Unreadable},
        {"folder", dir + "runtime", FileRead::Unreadable},
        {"over the bound", Write("long.clns", std::string(101, 'x')), FileRead::TooLong},
    };
    for (const auto& c : cases) {
        PrivateCopy copy;
        // Starts at a value that no row expects, so a Take that leaves the reason unset fails the
        // check.
        FileRead why = FileRead::Read;
        EXPECT_FALSE(copy.Take(c.path, 100, &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_TRUE(copy.Path().empty()) << c.name;
        EXPECT_TRUE(RuntimeEmpty()) << c.name;
    }
}

TEST_F(PrivateCopyTest, ARuntimeFolderThatIsGoneLeavesItToTheTemporaryFolder)
{
    ::setenv("XDG_RUNTIME_DIR", (dir + "gone").c_str(), 1);
    const char* tmp = std::getenv("TMPDIR");
    // Copied before setenv for the same reason as in SetUp; XDG_RUNTIME_DIR needs no care here, as
    // TearDown restores it.
    const std::optional<std::string> previousTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    ::setenv("TMPDIR", runtime.c_str(), 1);
    PrivateCopy copy;
    const bool taken = copy.Take(Write("a.clns", "a"), 100);
    // Path and outcome are kept and TMPDIR is restored before the first assertion, because a
    // failing ASSERT leaves the test at once.
    const std::string path = copy.Path();
    copy.Remove();
    if (previousTmp) {
        ::setenv("TMPDIR", previousTmp->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(runtime));
    EXPECT_TRUE(RuntimeEmpty());
}

}  // namespace
