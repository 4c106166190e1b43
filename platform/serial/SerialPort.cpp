#include "SerialPort.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <linux/major.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qzplatform {

namespace {

std::mutex g_pathMutex;
std::array<std::string, 5> g_paths;  // index 1..4

speed_t SpeedOf(uint32_t baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

// A tty without modem lines or line counters answers these.
bool NotSupported(int err) { return err == ENOTTY || err == EINVAL; }

// The slave side of a pseudo-terminal.
bool IsPseudoTerminal(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return m == PTY_SLAVE_MAJOR || (m >= UNIX98_PTY_SLAVE_MAJOR && m < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT);
}

// The parity settings, which a pseudo-terminal drops.
constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;

// Whether the terminal holds every setting asked for, apart from the parity.
bool HoldsApartFromParity(const struct termios& now, const struct termios& asked)
{
    return now.c_iflag == asked.c_iflag && now.c_oflag == asked.c_oflag && now.c_lflag == asked.c_lflag &&
           (now.c_cflag & ~kParityFlags) == (asked.c_cflag & ~kParityFlags) && now.c_cc[VMIN] == asked.c_cc[VMIN] &&
           now.c_cc[VTIME] == asked.c_cc[VTIME] && cfgetispeed(&now) == cfgetispeed(&asked) &&
           cfgetospeed(&now) == cfgetospeed(&asked);
}

}  // namespace

std::string ComPortPath(int port)
{
    if (port < 1 || port > 4) return {};
    {
        std::lock_guard lock(g_pathMutex);
        if (!g_paths[port].empty()) return g_paths[port];
    }
    const std::string var = "QZ_COM" + std::to_string(port);
    if (const char* env = std::getenv(var.c_str()); env && *env) return env;
    return "/dev/ttyS" + std::to_string(port - 1);
}

void SetComPortPath(int port, const std::string& path)
{
    if (port < 1 || port > 4) return;
    std::lock_guard lock(g_pathMutex);
    g_paths[port] = path;
}

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& path)
{
    if (fd_ >= 0) return EBUSY;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (!isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return err;
    }
    // Keeps other openers out (root is not kept out by this; the lock above covers our own users).
    // Not on a pseudo-terminal: its exclusive mode outlives a user that is killed before Close,
    // as long as the far end holds the pty, and would keep every later user out.
    pty_ = IsPseudoTerminal(fd);
    if (!pty_) ioctl(fd, TIOCEXCL);
    savedValid_ = tcgetattr(fd, &saved_) == 0;
    fd_ = fd;
    countersKnown_ = ReadLineErrorCount(lineErrorCount_);
    return 0;
}

int SerialPort::SetLine(const SerialLine& line)
{
    if (fd_ < 0) return EBADF;
    const speed_t speed = SpeedOf(line.baud);
    if (speed == B0) return EINVAL;
    tcflag_t size = 0;
    switch (line.dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return EINVAL;
    }
    struct termios tio {};
    if (tcgetattr(fd_, &tio) != 0) return errno;
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | PARMRK | INPCK);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= size | CREAD | CLOCAL;
    switch (line.parity) {
    case SerialParity::None: break;
    case SerialParity::Even: tio.c_cflag |= PARENB; break;
    case SerialParity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case SerialParity::Mark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SerialParity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (line.parity != SerialParity::None) tio.c_iflag |= INPCK;
    if (line.stopBits == SerialStopBits::Two) tio.c_cflag |= CSTOPB;
    if (line.ctsRtsHandshake) tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return EINVAL;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        // tcsetattr reports EINVAL when the terminal took none of the changes asked for. A
        // pseudo-terminal drops the parity: when it already holds all else (left so by a user
        // that was killed before its Close), the parity is all that is asked, and it is refused.
        // What the pty holds then decides; a real tty's refusal stands.
        const int err = errno;
        struct termios now {};
        if (err != EINVAL || !pty_ || tcgetattr(fd_, &now) != 0 || !HoldsApartFromParity(now, tio)) return err;
        return 0;
    }
    // A tty may take only part of the request and still succeed: the rate and the size must
    // have been taken (a pseudo-terminal drops the parity, which it cannot check anyway).
    struct termios now {};
    if (tcgetattr(fd_, &now) != 0) return errno;
    if (cfgetospeed(&now) != speed || (now.c_cflag & CSIZE) != size) return EINVAL;
    return 0;
}

int SerialPort::SetDtr(bool on)
{
    if (fd_ < 0) return EBADF;
    int bits = TIOCM_DTR;
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        if (NotSupported(errno)) return 0;
        return errno;
    }
    return 0;
}

int SerialPort::Purge()
{
    if (fd_ < 0) return EBADF;
    return tcflush(fd_, TCIOFLUSH) == 0 ? 0 : errno;
}

bool SerialPort::ReadLineErrorCount(uint64_t& count) const
{
    struct serial_icounter_struct ic {};
    if (ioctl(fd_, TIOCGICOUNT, &ic) != 0) return false;
    count = static_cast<uint64_t>(ic.frame) + static_cast<uint64_t>(ic.overrun) + static_cast<uint64_t>(ic.parity) +
            static_cast<uint64_t>(ic.brk) + static_cast<uint64_t>(ic.buf_overrun);
    return true;
}

int SerialPort::Status(SerialStatus& status)
{
    status = {};
    if (fd_ < 0) return EBADF;
    int in = 0;
    if (ioctl(fd_, FIONREAD, &in) != 0) return errno;
    int out = 0;
    if (ioctl(fd_, TIOCOUTQ, &out) != 0) {
        if (!NotSupported(errno)) return errno;
        out = 0;
    }
    status.inQueue = in > 0 ? static_cast<uint32_t>(in) : 0;
    status.outQueue = out > 0 ? static_cast<uint32_t>(out) : 0;
    if (countersKnown_) {
        uint64_t count = 0;
        if (ReadLineErrorCount(count)) {
            status.lineError = count != lineErrorCount_;
            lineErrorCount_ = count;
        }
    }
    return 0;
}

long SerialPort::Read(void* buf, size_t n)
{
    if (fd_ < 0) return -EBADF;
    if (n == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buf, n);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        return -errno;
    }
}

long SerialPort::Write(const void* buf, size_t n)
{
    if (fd_ < 0) return -EBADF;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<uint64_t>(writeTimeoutPerByteMs_) * n);
    const auto* p = static_cast<const unsigned char*>(buf);
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd_, p + done, n - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) return done > 0 ? static_cast<long>(done) : -errno;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        struct pollfd pfd {
            fd_, POLLOUT, 0
        };
        const int r = poll(&pfd, 1, static_cast<int>(left.count() > 60000 ? 60000 : left.count()));
        if (r < 0 && errno != EINTR) return done > 0 ? static_cast<long>(done) : -errno;
    }
    return static_cast<long>(done);
}

int SerialPort::Close()
{
    if (fd_ < 0) return EBADF;
    if (savedValid_) tcsetattr(fd_, TCSANOW, &saved_);
    if (!pty_) ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    savedValid_ = false;
    countersKnown_ = false;
    pty_ = false;
    return 0;
}

}  // namespace qzplatform
