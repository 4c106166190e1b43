#include "StandardDescriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool IsDevNull(int fd)
{
    struct stat null {
    }, st{};
    return stat("/dev/null", &null) == 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
}

// In a child process of its own, with the given standard descriptors closed: the closed ones come
// back on /dev/null, the open one is left as it was, and the next file opened gets a number above 2.
int ChildWithClosed(bool in, bool out, bool err)
{
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // An open descriptor of its own in place of each standard one that stays open.
        int ends[2];
        if (pipe(ends) != 0) _exit(10);
        const bool closed[3] = {in, out, err};
        for (int fd = 0; fd < 3; ++fd) {
            if (closed[fd]) {
                close(fd);
            } else if (dup2(ends[1], fd) != fd) {
                _exit(11);
            }
        }
        if (!qzplatform::OpenClosedStandardDescriptors()) _exit(12);
        for (int fd = 0; fd < 3; ++fd) {
            if (closed[fd] != IsDevNull(fd)) _exit(20 + fd);
        }
        const int next = open("/dev/null", O_RDONLY);
        _exit(next > 2 ? 0 : 30);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(StandardDescriptors, ClosedOnesComeBackOnDevNull)
{
    const struct {
        bool in, out, err;
    } cases[] = {
        {false, false, false}, {true, false, false}, {false, true, false},
        {false, false, true},  {true, false, true},  {true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChildWithClosed(c.in, c.out, c.err), 0) << "closed: " << c.in << c.out << c.err;
    }
}

}  // namespace
