// The simulator program started as people and scripts start it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string LinkOf(pid_t pid, int fd)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Started with its standard descriptors closed (`<&- >&- 2>&-`), the simulator opens them on
// /dev/null first: otherwise its HID socket, its event descriptor and its pty's master take
// numbers 0 to 2, and what it prints goes into them (into the serial line, for one).
TEST(DevsimProgram, ClosedStandardDescriptorsStayOffItsSocketsAndPty)
{
    char folder[] = "/tmp/qz_devsim-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socket = std::string(folder) + "/hid.sock";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> args = {QZ_DEVSIM_PATH, "--boot-loader", "--socket", socket, "--boot-serial", "normal"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QZ_DEVSIM_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Serving once its pty is open (bounded: a simulator that never gets there fails the test).
    bool serving = false;
    for (int i = 0; i < 2000 && !serving; ++i) {
        for (int fd = 0; fd < 64 && !serving; ++fd) serving = LinkOf(pid, fd) == "/dev/ptmx";
        if (!serving) usleep(10000);
    }
    std::vector<std::string> standard;
    for (int fd = 0; fd <= 2; ++fd) standard.push_back(LinkOf(pid, fd));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(folder);

    ASSERT_TRUE(serving);
    for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(standard[static_cast<size_t>(fd)], "/dev/null") << "descriptor " << fd;
}

}  // namespace
