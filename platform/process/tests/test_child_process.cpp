// Real children through posix_spawn: argument vectors reach the child unchanged (no shell),
// output and input travel through the pipes, and exit codes and signals come back.
#include "ChildProcess.h"
#include "FakeProcess.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <string>

namespace {

// Collects output until ReadOutput gives 0. On -1 it polls for up to a second and tries again
// whatever poll returned, so it comes back only once the child's output has ended; callers close
// the child's input first.
std::string ReadAll(qzplatform::ChildProcess& child)
{
    std::string out;
    char buf[512];
    for (;;) {
        const ssize_t n = child.ReadOutput(buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            pollfd p{child.OutputFd(), POLLIN, 0};
            poll(&p, 1, 1000);
            continue;
        }
        out.append(buf, size_t(n));
    }
    return out;
}

TEST(ChildProcess, ArgumentsArriveAsGivenWithoutAShell)
{
    qzplatform::PosixLauncher launcher;
    int error = 0;
    // Quotes, blanks, a semicolon and $() are plain characters of one argument each.
    auto child = launcher.Start("/usr/bin/printf", {"[%s]", "a b", "\"q\"", "x;echo no", "$(id)"}, &error);
    ASSERT_TRUE(child) << error;
    child->CloseInput();
    // printf repeats its format while arguments remain, so the four after "[%s]" give four
    // bracketed pieces. A shell would have ended the command at the semicolon and run $(id).
    EXPECT_EQ(ReadAll(*child), "[a b][\"q\"][x;echo no][$(id)]");
    const auto st = child->Wait();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
}

TEST(ChildProcess, InputIsPassedAndItsEndSeen)
{
    qzplatform::PosixLauncher launcher;
    auto child = launcher.Start("/bin/cat", {}, nullptr);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->WriteInput("key\n"));
    // cat runs until its input ends; without this, ReadAll would keep waiting for the end of the
    // output.
    child->CloseInput();
    EXPECT_EQ(ReadAll(*child), "key\n");
    EXPECT_EQ(child->Wait().code, 0);
    EXPECT_FALSE(child->WriteInput("late"));
}

TEST(ChildProcess, ExitCodesAndSignals)
{
    qzplatform::PosixLauncher launcher;
    struct Case {
        std::string script;
        bool exited;
        int code, signal;
    } cases[] = {
        {"exit 0", true, 0, 0},
        {"exit 1", true, 1, 0},
        {"exit 200", true, 200, 0},
        {"kill -TERM $$", false, 0, SIGTERM},
    };
    for (const auto& c : cases) {
        // $$ is the shell's own process id, so the last script makes sh end itself with SIGTERM:
        // exited is false, code stays 0 and signal holds SIGTERM.
        auto child = launcher.Start("/bin/sh", {"-c", c.script}, nullptr);
        ASSERT_TRUE(child);
        child->CloseInput();
        ReadAll(*child);
        const auto st = child->Wait();
        EXPECT_EQ(st.exited, c.exited) << c.script;
        EXPECT_EQ(st.code, c.code) << c.script;
        EXPECT_EQ(st.signal, c.signal) << c.script;
        // The system hands out a child's status once, so TryWait after Wait has to answer with the
        // status already fetched.
        qzplatform::ExitStatus again;
        EXPECT_TRUE(child->TryWait(&again));
        EXPECT_EQ(again.code, st.code);
    }
}

TEST(ChildProcess, WritingToAChildThatLeftDoesNotKillTheCaller)
{
    qzplatform::PosixLauncher launcher;
    auto child = launcher.Start("/bin/true", {}, nullptr);
    ASSERT_TRUE(child);
    // Once the child is gone nobody holds the read end of its input, and a write there raises
    // SIGPIPE, which by default ends the writing process. Getting as far as the check below is
    // thus part of the test.
    child->Wait();
    EXPECT_FALSE(child->WriteInput(std::string(100000, 'x')));
}

TEST(ChildProcess, PathsThatCannotStartAreRefused)
{
    qzplatform::PosixLauncher launcher;
    // Three paths that are not absolute, then a missing file, a directory and a file that normally
    // has no execute permission.
    struct Case {
        std::string path;
    } cases[] = {{"true"}, {"bin/true"}, {""}, {"/nonexistent/fwldr32"}, {"/tmp"}, {"/etc/hostname"}};
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(launcher.Start(c.path, {}, &error)) << c.path;
        EXPECT_NE(error, 0) << c.path;
    }
}

TEST(FakeLauncher, RecordsStartsAndPlaysScripts)
{
    qzplatform::FakeLauncher fake;
    fake.Add({0, "line\r", {true, 1, 0, 0}});
    fake.Add({ENOENT, "", {}});
    // Starts at -1 so that the 0 expected below shows that Start wrote it.
    int error = -1;
    auto first = fake.Start("/app/fwldr32", {"H:E", "="}, &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(error, 0);
    first->WriteInput("k");
    first->CloseInput();
    EXPECT_EQ(ReadAll(*first), "line\r");
    EXPECT_EQ(first->Wait().code, 1);
    EXPECT_FALSE(fake.Start("/app/fwldr32", {}, &error));
    EXPECT_EQ(error, ENOENT);
    ASSERT_EQ(fake.starts().size(), 2u);
    EXPECT_EQ(fake.starts()[0].args, (std::vector<std::string>{"H:E", "="}));
    EXPECT_EQ(fake.starts()[0].input, "k");
    EXPECT_TRUE(fake.starts()[0].inputClosed);
}

}  // namespace
