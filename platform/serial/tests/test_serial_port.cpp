#include "SerialPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace qzplatform;

namespace {

// A pseudo-terminal pair: the test plays the far end on the master side.
struct Pty {
    int master = -1;
    std::string slavePath;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slavePath = ptsname(master);
    }
    ~Pty()
    {
        if (master >= 0) close(master);
    }
    std::vector<unsigned char> ReadMaster(size_t want, int timeoutMs = 2000)
    {
        std::vector<unsigned char> got;
        while (got.size() < want) {
            struct pollfd pfd {
                master, POLLIN, 0
            };
            if (poll(&pfd, 1, timeoutMs) <= 0) break;
            unsigned char buf[256];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
};

// Waits until the port's input queue holds n bytes (the pty hands bytes over asynchronously).
bool WaitQueued(SerialPort& port, uint32_t n)
{
    for (int i = 0; i < 2000; ++i) {
        SerialStatus st;
        if (port.Status(st) == 0 && st.inQueue >= n) return true;
        usleep(1000);
    }
    return false;
}

}  // namespace

TEST(SerialPort, ExchangesBytesWithoutWaitingAndCountsTheQueue)
{
    Pty pty;
    ASSERT_FALSE(pty.slavePath.empty());
    SerialPort port;
    ASSERT_EQ(port.Open(pty.slavePath), 0);
    SerialLine line;
    line.baud = 19200;
    line.parity = SerialParity::Even;  // a pty keeps no parity: must still be accepted
    EXPECT_EQ(port.SetLine(line), 0);
    EXPECT_EQ(port.SetDtr(true), 0);  // no modem lines on a pty: tolerated

    unsigned char buf[16];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0) << "nothing queued: returns at once";

    const unsigned char out[] = {0x00, 0xBB, 0x0D, 0x0A, 0x11, 0x13, 0xFF};
    ASSERT_EQ(port.Write(out, sizeof out), static_cast<long>(sizeof out));
    EXPECT_EQ(pty.ReadMaster(sizeof out), std::vector<unsigned char>(out, out + sizeof out))
        << "raw mode: no byte is translated or swallowed";

    const unsigned char in[] = {0x0D, 0x03, 0x11, 0x7F, 0x0A};
    ASSERT_EQ(write(pty.master, in, sizeof in), static_cast<ssize_t>(sizeof in));
    ASSERT_TRUE(WaitQueued(port, sizeof in));
    SerialStatus st;
    ASSERT_EQ(port.Status(st), 0);
    EXPECT_EQ(st.inQueue, sizeof in);
    EXPECT_FALSE(st.lineError);
    EXPECT_EQ(port.Read(buf, 2), 2);
    EXPECT_EQ(port.Read(buf + 2, sizeof buf), 3);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 5), std::vector<unsigned char>(in, in + 5));

    ASSERT_EQ(write(pty.master, in, sizeof in), static_cast<ssize_t>(sizeof in));
    ASSERT_TRUE(WaitQueued(port, sizeof in));
    EXPECT_EQ(port.Purge(), 0);
    EXPECT_EQ(port.Read(buf, sizeof buf), 0) << "purge empties the input queue";
    EXPECT_EQ(port.SetDtr(false), 0);
}

TEST(SerialPort, IsExclusiveWhileOpenAndRestoresTheTerminalAtClose)
{
    Pty pty;
    ASSERT_FALSE(pty.slavePath.empty());
    // A fresh pty slave is canonical with echo; the port makes it raw while it is open.
    int probe = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    struct termios before {};
    ASSERT_EQ(tcgetattr(probe, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);

    SerialPort first;
    ASSERT_EQ(first.Open(pty.slavePath), 0);
    ASSERT_EQ(first.SetLine(SerialLine{}), 0);
    struct termios during {};
    ASSERT_EQ(tcgetattr(probe, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));

    SerialPort second;
    EXPECT_EQ(second.Open(pty.slavePath), EBUSY);
    EXPECT_FALSE(second.IsOpen());

    EXPECT_EQ(first.Close(), 0);
    EXPECT_EQ(first.Close(), EBADF);
    struct termios after {};
    ASSERT_EQ(tcgetattr(probe, &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    close(probe);

    EXPECT_EQ(second.Open(pty.slavePath), 0) << "free again after Close";
}

TEST(SerialPort, RefusesWhatItCannotOpenOrSet)
{
    SerialPort port;
    EXPECT_EQ(port.Open("/nonexistent/tty"), ENOENT);
    EXPECT_EQ(port.Open("/dev/null"), ENOTTY) << "only terminals are ports";
    EXPECT_EQ(port.SetLine(SerialLine{}), EBADF);
    unsigned char b = 0;
    EXPECT_EQ(port.Read(&b, 1), -EBADF);
    EXPECT_EQ(port.Write(&b, 1), -EBADF);

    Pty pty;
    ASSERT_EQ(port.Open(pty.slavePath), 0);
    SerialLine line;
    line.baud = 12345;
    EXPECT_EQ(port.SetLine(line), EINVAL);
    line.baud = 9600;
    line.dataBits = 9;
    EXPECT_EQ(port.SetLine(line), EINVAL);
}

// A user of the port that is killed never reaches Close: the pty keeps the line that user set
// (raw, the rate, no parity, since a pty drops it), and whatever else that user left on it.
// The next user sets the same line again and must get it; what a pty cannot take at all (seven
// data bits: it keeps eight) is still refused, and nothing of the killed user keeps a later user
// out.
TEST(SerialPort, SameLineAgainAfterAKilledUser)
{
    struct Case {
        const char* what;
        uint32_t baud;
        speed_t speed;
        uint8_t dataBits;
        SerialParity parity;
        int result;  // of SetLine, for both users
    } cases[] = {
        {"even parity", 19200, B19200, 8, SerialParity::Even, 0},
        {"odd parity", 9600, B9600, 8, SerialParity::Odd, 0},
        {"mark parity", 57600, B57600, 8, SerialParity::Mark, 0},
        {"no parity", 115200, B115200, 8, SerialParity::None, 0},
        {"seven data bits", 19200, B19200, 7, SerialParity::Even, EINVAL},
    };
    for (const Case& c : cases) {
        Pty pty;
        ASSERT_FALSE(pty.slavePath.empty()) << c.what;
        SerialLine line;
        line.baud = c.baud;
        line.dataBits = c.dataBits;
        line.parity = c.parity;

        // The first user, in a process of its own, is killed while it holds the port.
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(report[0]);
            SerialPort first;
            int result = first.Open(pty.slavePath);
            if (result == 0) result = first.SetLine(line);
            if (write(report[1], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) _exit(2);
            raise(SIGKILL);
            _exit(3);
        }
        close(report[1]);
        int firstResult = -1;
        EXPECT_EQ(read(report[0], &firstResult, sizeof firstResult), static_cast<ssize_t>(sizeof firstResult));
        close(report[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.what;
        EXPECT_EQ(firstResult, c.result) << c.what;

        // The killed user left no exclusive mode on the pty: it would refuse every later open by
        // a user without privileges (EBUSY) until the far end closed the pty.
        const int probe = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        int exclusive = -1;
        ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0) << c.what;
        close(probe);

        SerialPort second;
        ASSERT_EQ(second.Open(pty.slavePath), 0) << c.what;
        EXPECT_EQ(second.SetLine(line), c.result) << c.what;
        if (c.result == 0) {
            struct termios now {};
            ASSERT_EQ(tcgetattr(second.Fd(), &now), 0);
            EXPECT_EQ(cfgetospeed(&now), c.speed) << c.what;
            EXPECT_FALSE(now.c_lflag & (ICANON | ECHO)) << c.what;
        }
        EXPECT_EQ(second.Close(), 0);
    }
}

TEST(SerialPort, WriteGivesUpAfterItsTimeOut)
{
    Pty pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.slavePath), 0);
    ASSERT_EQ(port.SetLine(SerialLine{}), 0);
    port.SetWriteTimeoutPerByte(0);
    // Nobody reads the master: the pty's buffer fills and the write stops short.
    std::vector<unsigned char> big(1 << 20, 0x55);
    const long put = port.Write(big.data(), big.size());
    EXPECT_GT(put, 0);
    EXPECT_LT(put, static_cast<long>(big.size()));
}

TEST(SerialPort, ComPortPathsComeFromTheSettingTheEnvironmentOrTheDefault)
{
    unsetenv("QZ_COM2");
    EXPECT_EQ(ComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(ComPortPath(4), "/dev/ttyS3");
    EXPECT_EQ(ComPortPath(0), "");
    EXPECT_EQ(ComPortPath(5), "");
    setenv("QZ_COM2", "/dev/ttyUSB0", 1);
    EXPECT_EQ(ComPortPath(2), "/dev/ttyUSB0");
    SetComPortPath(2, "/dev/pts/7");
    EXPECT_EQ(ComPortPath(2), "/dev/pts/7");
    SetComPortPath(2, "");
    EXPECT_EQ(ComPortPath(2), "/dev/ttyUSB0");
    unsetenv("QZ_COM2");
    EXPECT_EQ(ComPortPath(2), "/dev/ttyS1");
}
