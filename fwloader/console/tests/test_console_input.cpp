// Formatted keyboard input and the key wait on a terminal, a pipe and a closed
// input.
#include "LoaderConsole.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

namespace fwldr {
namespace {

using Read = LoaderConsole::Read;

class NullOut {
public:
    NullOut() : f_(std::fopen("/dev/null", "w")) {}
    ~NullOut() { std::fclose(f_); }
    std::FILE* get() const { return f_; }

private:
    std::FILE* f_;
};

TEST(ConsoleInput, NumbersWordsAndCharacters)
{
    NullOut out;
    LoaderConsole con(std::string("  3 5\n x1F\n0x20 word  more\n  y"), out.get());
    int32_t d = 0;
    uint32_t h = 0;
    std::string w;
    char c = 0;
    EXPECT_EQ(con.ReadDecimal(d), Read::Ok);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(con.ReadDecimal(d), Read::Ok);  // the rest of the typed line answers the next question
    EXPECT_EQ(d, 5);
    EXPECT_EQ(con.ReadHex(h), Read::NotNumber);  // "x1F" is no number: its line is dropped
    EXPECT_EQ(con.ReadHex(h), Read::Ok);
    EXPECT_EQ(h, 0x20u);
    EXPECT_EQ(con.ReadWord(w, 255), Read::Ok);
    EXPECT_EQ(w, "word");
    EXPECT_EQ(con.ReadWord(w, 3), Read::TooLong);
    EXPECT_EQ(con.ReadChar(c), Read::Ok);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(con.ReadChar(c), Read::End);
    EXPECT_EQ(con.ReadDecimal(d), Read::End);
}

TEST(ConsoleInput, NegativeAndSignedNumbers)
{
    NullOut out;
    LoaderConsole con(std::string("-1 +7 - 4"), out.get());
    int32_t d = 0;
    EXPECT_EQ(con.ReadDecimal(d), Read::Ok);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(con.ReadDecimal(d), Read::Ok);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(con.ReadDecimal(d), Read::NotNumber);
    EXPECT_EQ(con.ReadDecimal(d), Read::End);
}

TEST(KeyWait, PipeTakesOneByte)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    close(fds[1]);
    NullOut out;
    LoaderConsole con(fds[0], out.get());
    con.WaitKey();
    char c = 0;
    EXPECT_EQ(con.ReadChar(c), Read::Ok);
    EXPECT_EQ(c, 'b');
    con.WaitKey();  // end of input ends the wait
    close(fds[0]);
}

TEST(KeyWait, ClosedInputEndsTheWait)
{
    NullOut out;
    char c = 0;
    LoaderConsole con(-1, out.get());
    EXPECT_FALSE(con.InputIsTerminal());
    con.WaitKey();
    EXPECT_EQ(con.ReadChar(c), Read::End) << "no input at all: the wait ended at its end";
    int devnull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devnull, 0);
    LoaderConsole con2(devnull, out.get());
    con2.WaitKey();
    EXPECT_EQ(con2.ReadChar(c), Read::End) << "an empty input: the wait ended at its end";
    close(devnull);
}

TEST(KeyWait, TerminalIsRawWithoutEchoAndRestored)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    ASSERT_TRUE(before.c_lflag & ECHO);

    // One key without a line end ends the wait; it is typed once the wait has
    // switched the terminal, as a user would.
    NullOut out;
    LoaderConsole con(slave, out.get());
    EXPECT_TRUE(con.InputIsTerminal());
    std::thread waiter([&con] { con.WaitKey(); });
    termios during{};
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(tcgetattr(slave, &during), 0);
        if (!(during.c_lflag & ICANON)) break;
        usleep(1000);
    }
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    ASSERT_EQ(write(master, "k", 1), 1);
    waiter.join();

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);

    // Nothing was echoed back to the terminal.
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);
    close(slave);
    close(master);
}

}  // namespace
}  // namespace fwldr
