/*
 * Checks the library loader against a small probe library, bad paths and file types that are not
 * libraries. QZ_PROBE_LIBRARY has to be defined by the build as the probe's absolute path.
 */
#include "DynLib.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using namespace qzplatform;

TEST(DynLib, LoadsByAbsolutePathAndFindsOnlyExportedNames)
{
    DynLib lib;
    ASSERT_TRUE(lib.Load(QZ_PROBE_LIBRARY)) << lib.Error();
    auto* fn = reinterpret_cast<int (*)()>(lib.Symbol("ProbeAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    // Names are matched exactly, so a decorated form of an exported name is not found.
    EXPECT_EQ(lib.Symbol("_ProbeAnswer@0"), nullptr);
    EXPECT_EQ(lib.Symbol("NoSuchEntry"), nullptr);
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
    // After Unload the lookup returns null through the handle check in Symbol.
    EXPECT_EQ(lib.Symbol("ProbeAnswer"), nullptr);
}

TEST(DynLib, RefusesRelativeNamesAndReportsMissingFiles)
{
    DynLib lib;
    EXPECT_FALSE(lib.Load("libc.so.6")) << "a bare name would be searched for";
    EXPECT_NE(lib.Error().find("absolute"), std::string::npos);
    EXPECT_FALSE(lib.Load("./probe.so"));
    EXPECT_FALSE(lib.Load("/nonexistent/folder/lib.so"));
    EXPECT_FALSE(lib.Error().empty());
    EXPECT_FALSE(lib.IsLoaded());
}

// A FIFO without a writer or a folder in place of a library is refused without waiting. The
// load runs in a child that an alarm ends, so that a load that waits fails instead of hanging.
TEST(DynLib, RefusesWhatIsNoRegularFile)
{
    char pattern[] = "/tmp/qz_dynlib_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string fifo = folder + "/fifo.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, folder}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // If the load blocks, SIGALRM kills the child, and WIFEXITED in the parent is then
            // false.
            alarm(20);
            DynLib lib;
            // _exit leaves without running the exit handlers inherited from the test program.
            // Status 0 means that the load was refused with an error text.
            _exit(!lib.Load(path) && !lib.Error().empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << path << ": the load waited";
        EXPECT_EQ(WEXITSTATUS(status), 0) << path;
    }
    // The FIFO goes first, because rmdir removes only an empty folder.
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

TEST(DynLib, ExecutableFolderEndsInSlash)
{
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    // This also rules out the "./" that ExecutableFolder returns when the link cannot be read.
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
}
