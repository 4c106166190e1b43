// Saving through a temporary file: the target is the old file or the whole new one.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AtomicFile.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, so a test can compare the complete list of names in it and
// notice a leftover temporary file.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards
        // it holds the real name.
        char tmpl[] = "/tmp/qz_atomic_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // The name source is global to the process; without this the counter of one test would go
        // on naming the files of the next.
        qzplatform::SetTempNameSource(nullptr);
        fs::remove_all(dir);
    }
    std::string File(const std::string& name) const { return dir + "/" + name; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the caller goes on.
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static mode_t Mode(const std::string& path)
    {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    // The names in the folder: a finished save leaves no temporary file behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order; sorting makes the comparison repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir;
};

TEST_F(AtomicFileTest, PermissionsOfNewAndExistingTargets)
{
    constexpr auto Keep = qzplatform::AtomicFile::Mode::KeepExisting;
    constexpr auto Always = qzplatform::AtomicFile::Mode::Always;
    struct Case {
        const char* what;
        int existing;  // mode of an existing target, -1 for none
        std::optional<mode_t> newMode;
        qzplatform::AtomicFile::Mode policy;
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {"new file, umask applies", -1, {}, Keep, 022, 0644},
        {"new file, private umask", -1, {}, Keep, 077, 0600},
        {"new file, mode asked for ignores the umask", -1, 0644, Keep, 077, 0644},
        {"existing private file stays private", 0600, 0644, Keep, 022, 0600},
        {"existing group-readable file keeps its mode", 0640, {}, Keep, 077, 0640},
        {"a mode asked for always replaces the old one", 0600, 0644, Always, 077, 0644},
    };
    for (const Case& c : cases) {
        const std::string target = File("target.cfg");
        // Removes what the previous row saved, or a row for a new file would find an existing
        // target.
        fs::remove(target);
        // The mode is set by chmod after writing, because the umask would cut down the mode the
        // file is created with.
        if (c.existing >= 0) {
            Put(target, "old content");
            ::chmod(target.c_str(), mode_t(c.existing));
        }
        // The umask belongs to the whole process, so it is changed for the save alone and put back
        // before an assertion can leave the test. Under 077 a new file gets 0666 & ~077 = 0600,
        // while a requested 0644 stays 0644.
        const mode_t saved = ::umask(c.umask);
        std::string error;
        const bool ok = qzplatform::WriteFileAtomically(target, "new", 3, &error, c.newMode, c.policy);
        ::umask(saved);
        ASSERT_TRUE(ok) << c.what << ": " << error;
        EXPECT_EQ(Read(target), "new") << c.what;
        EXPECT_EQ(Mode(target), c.expected) << c.what;
        EXPECT_EQ(Names(), std::vector<std::string>{"target.cfg"}) << c.what;
    }
}

// A counter in place of random numbers: setting it back makes the same temporary names come up
// again.
unsigned long long g_next = 0;
unsigned long long NextNumber() { return g_next++; }

TEST_F(AtomicFileTest, PlantedLinksAtTemporaryNamesAreNotFollowed)
{
    const std::string target = File("Konfig.Cfg");
    const std::string victim = File("victim");
    Put(victim, "precious");
    qzplatform::SetTempNameSource(NextNumber);
    // Learn the names the first two attempts take, then plant links there.
    std::vector<std::string> planted;
    for (unsigned long long n : {0ull, 1ull}) {
        g_next = n;
        // The probe is destroyed at the end of each turn, which removes its file and frees the
        // name for the link planted below.
        qzplatform::AtomicFile probe;
        ASSERT_TRUE(probe.Open(target));
        planted.push_back(probe.TempPath());
    }
    ASSERT_NE(planted[0], planted[1]);
    for (const std::string& link : planted) fs::create_symlink(victim, link);

    // Back to the start, so the save meets both planted names first. Each is refused as existing,
    // and the third number, 2, gives a free name.
    g_next = 0;
    std::string error;
    ASSERT_TRUE(qzplatform::WriteFileAtomically(target, "saved", 5, &error)) << error;
    EXPECT_EQ(Read(target), "saved");
    EXPECT_EQ(Read(victim), "precious");
    // The links themselves must also survive: a name that was refused is not the save's to remove.
    for (const std::string& link : planted) EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_FALSE(fs::is_symlink(target));
}

TEST_F(AtomicFileTest, FailedOrAbandonedSaveLeavesTheTargetAsItWas)
{
    const std::string target = File("data.bin");
    Put(target, "the old file, byte for byte");
    {
        // Abandoned: written but never committed.
        qzplatform::AtomicFile file;
        // The file is still uncommitted when the block ends, so its destructor has to do the
        // removal checked below.
        ASSERT_TRUE(file.Open(target));
        ASSERT_TRUE(file.Write("partial", 7));
        EXPECT_TRUE(fs::exists(file.TempPath()));
    }
    EXPECT_EQ(Read(target), "the old file, byte for byte");
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});

    // A write that fails (the file size limit stands in for a full disk).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered; the copied hard limit lets the old value be restored
    // afterwards.
    rlimit small = saved;
    // The 100 bytes below do not fit: at most 16 can be stored, and the attempt to write the rest
    // fails. With the signal ignored this comes back as an error instead of ending the process.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    qzplatform::AtomicFile file;
    std::string error;
    // The results are collected first and checked once the limit is lifted, as a failing ASSERT
    // would return with it still in force.
    const bool opened = file.Open(target, &error);
    const bool written = opened && file.Write(std::string(100, 'x').data(), 100);
    const bool committed = opened && file.Commit(&error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(written);
    EXPECT_FALSE(committed);
    // The message names the target the caller asked for, not the temporary file.
    EXPECT_NE(error.find(target), std::string::npos) << error;
    EXPECT_EQ(Read(target), "the old file, byte for byte");
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});
}

TEST_F(AtomicFileTest, TargetsThatCannotBeSavedAreErrors)
{
    fs::create_directory(File("folder"));
    // These fail at different points: a folder is refused by its type, a missing parent folder
    // when the temporary file is created, and an empty name before anything is looked up.
    for (const std::string& target : {File("folder"), File("missing/x.cfg"), std::string()}) {
        std::string error;
        EXPECT_FALSE(qzplatform::WriteFileAtomically(target, "x", 1, &error)) << target;
        EXPECT_FALSE(error.empty()) << target;
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

}  // namespace
