/*
 * Exercises ReadRegularFile with a byte limit on real files, links, folders and a FIFO. The tests
 * check the returned FileRead together with the content string, since the function reports through
 * both: whole content within the limit, the first bytes when the file is longer, and an empty
 * string for what cannot be read as a regular file.
 */
#include "RegularFile.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using qzplatform::FileRead;
using qzplatform::ReadRegularFile;

namespace {

class RegularFile : public TempFolderTest {
protected:
    std::string Write(const char* name, const std::string& bytes)
    {
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    }
};

TEST_F(RegularFile, ARegularFileUpToTheBoundIsReadWhole)
{
    struct Case {
        std::string bytes;
        // The limit is inclusive: three bytes with a limit of 3 still count as read whole, as does
        // an empty file with a limit of 0.
        std::size_t limit;
    } cases[] = {{"", 0}, {"", 10}, {"abc", 3}, {std::string("a\0b\r\n", 5), 100}, {std::string(200000, 'x'), 200000}};
    for (const Case& c : cases) {
        const std::string path = Write("file", c.bytes);
        // Filled beforehand to show that the content is replaced, not appended to.
        std::string content = "left over";
        EXPECT_EQ(ReadRegularFile(path, c.limit, content), FileRead::Read) << c.bytes.size();
        EXPECT_EQ(content, c.bytes);
    }
}

TEST_F(RegularFile, ALongerFileIsTooLongWithItsFirstBytes)
{
    const std::string bytes = std::string(70000, 'a') + "bc";
    const std::string path = Write("long", bytes);
    // The file has 70002 bytes, so the last limit, 70001, is short by a single byte.
    for (std::size_t limit : {std::size_t(0), std::size_t(1), std::size_t(70000), bytes.size() - 1}) {
        std::string content;
        EXPECT_EQ(ReadRegularFile(path, limit, content), FileRead::TooLong) << limit;
        EXPECT_EQ(content, bytes.substr(0, limit));
    }
}

TEST_F(RegularFile, WhatIsNoRegularFileIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);  // no writer: an ordinary open would wait for ever
    ASSERT_EQ(::symlink("/dev/zero", (dir + "zero").c_str()), 0);
    // A relative link target is resolved from the link's own folder, so this one reaches the FIFO
    // made above.
    ASSERT_EQ(::symlink("fifo", (dir + "to-fifo").c_str()), 0);
    fs::create_directory(dir + "folder");
    // Needed for the "file/x" row, where a regular file stands in the place of a folder and the
    // result is still Missing.
    Write("file", "x");
    ASSERT_EQ(::symlink("nowhere", (dir + "dangling").c_str()), 0);
    struct Case {
        const char* name;
        FileRead expected;
    } cases[] = {
        {"fifo", FileRead::Unreadable},   {"zero", FileRead::Unreadable},  {"to-fifo", FileRead::Unreadable},
        {"folder", FileRead::Unreadable}, {"missing", FileRead::Missing},  {"dangling", FileRead::Missing},
        {"file/x", FileRead::Missing},    {"folder/x", FileRead::Missing},
    };
    for (const Case& c : cases) {
        std::string content = "left over";
        EXPECT_EQ(ReadRegularFile(dir + c.name, 1 << 20, content), c.expected) << c.name;
        EXPECT_EQ(content, "") << c.name;
    }
}

TEST_F(RegularFile, AFileWithoutReadPermissionIsUnreadable)
{
    // Permission bits do not keep root from reading, so the expected failure could not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = Write("locked", "x");
    fs::permissions(path, fs::perms::none);
    std::string content;
    EXPECT_EQ(ReadRegularFile(path, 10, content), FileRead::Unreadable);
}

}  // namespace
