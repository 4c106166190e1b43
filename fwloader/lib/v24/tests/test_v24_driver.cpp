/*
 * Runs the serial port functions and the link above them against a pseudo-terminal whose master
 * end plays the far device. The fixture maps port 1 to that terminal and ports 2 to 4 to paths
 * that do not exist, so a test has both a port that opens and ports that fail. The open port, the
 * current link, the driver flag and the last system error belong to the process, not to a test.
 * Setup therefore resets the flag, and teardown closes everything and clears the stored error.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "Comm.h"
#include "FwlCore.h"
#include "SerialPort.h"
#include "V24Driver.h"

namespace {

struct Pty {
    int master = -1;
    std::string path;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The path stays empty when a step fails; SetUp takes that as the sign that there is no
        // terminal to test with.
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) path = ptsname(master);
    }
    ~Pty()
    {
        if (master >= 0) close(master);
    }
};

class V24Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pty.path.empty());
        for (int p = 1; p <= 4; ++p) qzplatform::SetComPortPath(p, "/nonexistent/tty" + std::to_string(p));
        qzplatform::SetComPortPath(1, pty.path);
        C_SndHex::DrvInitializedF = DRV_NONE;
    }
    void TearDown() override
    {
        // The link goes first, then each port by itself, because a test may have opened a port
        // without the link. Closing one that is not open only returns a code, which is ignored
        // here.
        C_SndHex::DrvCloseV24();
        for (int p = 1; p <= 4; ++p) {
            V24ClosePort(static_cast<int16_t>(p));
            qzplatform::SetComPortPath(p, "");
        }
        // Reading the last error also clears it, so the next test does not see this one's.
        V24GetLastError();
    }
    Pty pty;
};

}  // namespace

TEST_F(V24Driver, OpensTheLinkOnTheMappedPortAndClosesItOnce)
{
    ASSERT_EQ(C_SndHex::DrvInitV24(1, BAUD_19200), 0);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_V24);
    EXPECT_EQ(fwl::v24CurPort, 1);
    ASSERT_NE(fwl::v24CurHandle, nullptr);
    EXPECT_TRUE(fwl::v24CurHandle->IsOpen());

    C_SndHex::DrvCloseV24();
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
    EXPECT_EQ(fwl::v24CurPort, 0);
    EXPECT_EQ(fwl::v24CurHandle, nullptr);
    EXPECT_EQ(CloseV24Link(), 0x8001) << "no serial link is open";
}

TEST_F(V24Driver, RefusesPortNumbersAndRatesOutsideTheTables)
{
    // A working link has to exist first; otherwise the loop could not show that a refused port
    // number leaves it alone.
    ASSERT_EQ(OpenV24Link(1, BAUD_9600, 8, V24_ONE_STOP_BIT, V24_PARITY_EVEN, 0), 0);
    for (int16_t port : {0, 5, -1}) {
        EXPECT_EQ(OpenV24Link(port, BAUD_9600, 8, V24_ONE_STOP_BIT, V24_PARITY_EVEN, 0), 0xC002) << port;
        EXPECT_EQ(fwl::v24CurPort, 1) << "the link stays on its port";
    }
    EXPECT_EQ(V24ClosePort(0), 0xC002);
    EXPECT_EQ(V24ClosePort(5), 0xC002);
    EXPECT_EQ(V24ClosePort(3), 0xC003) << "never opened";
    EXPECT_EQ(CloseV24Link(), 0);
    EXPECT_EQ(CloseV24Link(), 0x8001);

    // Indices that name no rate open nothing.
    for (int rate : {1, 9, 13, -1}) {
        // The function returns a signed short, in which 0xC002 is negative; the cast gives back
        // the unsigned code for the comparison.
        EXPECT_EQ(static_cast<uint16_t>(C_SndHex::DrvInitV24(1, static_cast<T_BAUDRATE>(rate))), 0xC002) << rate;
    }
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
    // Line settings the driver cannot express are refused and leave the port closed.
    EXPECT_EQ(V24OpenPort(1, BAUD_9600, 8, 7, V24_PARITY_EVEN, 0), 0xC002);
    // Each of these calls spoils one setting only (stop bits 7, parity 9, 9 data bits), so a
    // refusal points to that setting.
    EXPECT_EQ(V24OpenPort(1, BAUD_9600, 8, V24_ONE_STOP_BIT, 9, 0), 0xC002);
    EXPECT_EQ(V24OpenPort(1, BAUD_9600, 9, V24_ONE_STOP_BIT, V24_PARITY_EVEN, 0), 0xC002);
    // Not open is the expected answer: it shows that the refused calls above left no port behind.
    EXPECT_EQ(V24ClosePort(1), 0xC003);
}

TEST_F(V24Driver, APortInUseGivesOpenErrorWithTheSystemCodeOnce)
{
    qzplatform::SerialPort other;
    ASSERT_EQ(other.Open(pty.path), 0);
    // Pretends that another driver is active, so that a change made by the failed open or by the
    // close below would show.
    C_SndHex::DrvInitializedF = DRV_ETHERNET;
    EXPECT_EQ(static_cast<uint16_t>(C_SndHex::DrvInitV24(1, BAUD_9600)), 0xC001);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_ETHERNET) << "a failed serial open leaves the open driver";
    EXPECT_EQ(V24GetLastError(), static_cast<uint32_t>(EBUSY));
    EXPECT_EQ(V24GetLastError(), 0u);
    // Port 2 gives the same driver code as the busy port; only the system error tells a missing
    // device from one in use.
    EXPECT_EQ(static_cast<uint16_t>(C_SndHex::DrvInitV24(2, BAUD_9600)), 0xC001);
    EXPECT_EQ(V24GetLastError(), static_cast<uint32_t>(ENOENT));
    C_SndHex::DrvCloseV24();
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_ETHERNET) << "closes only its own driver";
    C_SndHex::DrvInitializedF = DRV_NONE;
}

TEST_F(V24Driver, WriteTimeOutPerByteFollowsTheRate)
{
    struct Case {
        T_BAUDRATE rate;
        uint32_t perByte;
    };
    // The expected values fit 1000 + 19200 / rate in whole numbers: 1200 gives 1016, 9600 gives
    // 1002, and from 38400 upwards the quotient is 0.
    for (const Case& c : {Case{BAUD_9600, 1002}, Case{BAUD_19200, 1001}, Case{BAUD_38400, 1000},
                          Case{BAUD_115200, 1000}, Case{BAUD_1200, 1016}}) {
        ASSERT_EQ(OpenV24Link(1, c.rate, 8, V24_ONE_STOP_BIT, V24_PARITY_EVEN, 0), 0);
        EXPECT_EQ(fwl::v24CurHandle->WriteTimeoutPerByte(), c.perByte) << V24RateOf(c.rate);
        ASSERT_EQ(CloseV24Link(), 0);
    }
}

TEST_F(V24Driver, ReadsAndWritesOneCallAtATime)
{
    ASSERT_EQ(OpenV24Link(1, BAUD_115200, 8, V24_ONE_STOP_BIT, V24_PARITY_EVEN, V24_HS_XON_XOFF), 0);
    uint8_t byte = 0;
    uint32_t n = 99;
    // Starts at a value that is not a result, so that the 0 expected below must have been written
    // by the call.
    int16_t err = -1;
    EXPECT_EQ(V24RdChars(1, &byte, 1, &n, &err), 0u) << "nothing queued";
    EXPECT_EQ(err, 0);

    const uint8_t in[] = {0x11, 0x13};  // XON/XOFF stay plain data
    ASSERT_EQ(write(pty.master, in, 2), 2);
    std::vector<uint8_t> got;
    // Bytes cross the terminal with a delay, and the read returns 0 until one is queued. The loop
    // therefore polls, sleeping about 2 s in total before it gives up.
    for (int i = 0; i < 20000 && got.size() < 2; ++i) {
        if (V24RdChars(1, &byte, 1, &n, &err) == 1) {
            ASSERT_EQ(err, 0);
            ASSERT_EQ(n, 1u);
            got.push_back(byte);
        } else {
            usleep(100);
        }
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{0x11, 0x13}));

    const uint8_t out[] = {1, 2, 3};
    EXPECT_EQ(V24WrBlock(1, out, 3, &err), 1u);
    EXPECT_EQ(err, 0);
    uint8_t back[3] = {};
    for (int i = 0; i < 2000 && read(pty.master, back, 3) != 3; ++i) usleep(1000);
    EXPECT_EQ(back[2], 3);

    // Port 0 holds no port; port 2 is not open.
    EXPECT_EQ(V24RdChars(0, &byte, 1, &n, &err), 1u);
    EXPECT_EQ(static_cast<uint16_t>(err), 0xC005);
    EXPECT_EQ(V24WrBlock(2, out, 3, &err), 1u);
    EXPECT_EQ(static_cast<uint16_t>(err), 0xC005);
    EXPECT_EQ(V24WaitChars(2, &byte, 1, &n), 0xC003);
}

TEST_F(V24Driver, WaitCharsShowsEachCharacterAsItComes)
{
    struct Shown : fwl::Console {
        std::string text;
        void Print(const std::string& t) override { text += t; }
        bool KeyWaiting() override { return false; }
        int ReadKey() override { return -1; }
    } shown;
    fwl::SetConsole(&shown);
    ASSERT_EQ(OpenV24Link(1, BAUD_9600, 8, V24_ONE_STOP_BIT, V24_PARITY_EVEN, 0), 0);
    ASSERT_EQ(write(pty.master, "OK!", 3), 3);
    uint8_t last = 0;
    uint32_t n = 0;
    EXPECT_EQ(V24WaitChars(1, &last, 3, &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(last, '!') << "every character goes to the same byte";
    EXPECT_EQ(shown.text, "OK!");
    // The console is a local object of this test, so the library must let go of its pointer before
    // the test returns.
    fwl::SetConsole(nullptr);
}
