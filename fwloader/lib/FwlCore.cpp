/*
 * Holds the settings shared by the transfer sequences and supplies their time, console and
 * deadline timer. NowMs takes the time from a replaceable clock, and C_Timer compares it with a
 * deadline fixed at Start. A timer without a deadline asks the current console for a key instead,
 * so clock and console can both be swapped without touching the timer.
 */
#include "FwlCore.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "Fwldrdll.h"

namespace fwl {

uint32_t TransferTimeout = 0;
uint32_t SavedTransferTimeout = 0;
bool ConnectPending = false;
uint16_t ResendRequest = 0;
char RetryKey = 0;
uint32_t HexReadLimit = 0xFFFFFFFFu;
uint32_t ApplStartWaitMs = 10000;
size_t DownloadImageLimit = size_t(256) << 20;

namespace {

std::mutex g_clockMutex;
ClockFn g_clock;

uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The terminal of the process: keys are read raw, one at a time, without echo.
class ProcessConsole : public Console {
public:
    void Print(const std::string& text) override
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    bool KeyWaiting() override
    {
        if (!isatty(STDIN_FILENO)) return false;
        // In line mode poll would report a key only after Enter; the destructor puts the terminal
        // back on return.
        RawMode raw;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }
    int ReadKey() override
    {
        RawMode raw;
        unsigned char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1) return -1;
        return c;
    }

private:
    struct RawMode {
        termios saved{};
        bool active = false;
        RawMode()
        {
            if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
                termios raw = saved;
                raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
                raw.c_cc[VMIN] = 1;
                raw.c_cc[VTIME] = 0;
                // Stays false when the switch failed, so the destructor restores only what was
                // saved and changed.
                active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
            }
        }
        ~RawMode()
        {
            if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        }
    };
};

ProcessConsole g_processConsole;
Console* g_console = &g_processConsole;

}  // namespace

uint64_t NowMs()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    // The clock runs with the mutex held, so it must not call NowMs, SetClock or AnswerWaitMs
    // itself.
    return g_clock ? g_clock() : SteadyMs();
}

void SetClock(ClockFn clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clock = std::move(clock);
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t AnswerWaitMs()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    return g_clock ? 0 : 2;
}

Console& GetConsole() { return *g_console; }
// Only the pointer is kept: the console must stay alive until another one is set.
void SetConsole(Console* console) { g_console = console ? console : &g_processConsole; }

}  // namespace fwl

bool C_Timer::Start(uint32_t ms)
{
    start_ = fwl::NowMs();
    deadline_ = ms != 0 ? start_ + ms : kNoDeadline;
    return true;
}

bool C_Timer::Expired()
{
    current_ = fwl::NowMs();
    if (deadline_ == kNoDeadline) {
        fwl::Console& console = fwl::GetConsole();
        if (console.KeyWaiting()) {
            console.ReadKey();
            return true;
        }
        return false;
    }
    // Started at 5000 with 200 ms, the deadline is 5200: not yet expired at 5200, expired at 5201.
    return current_ > deadline_;
}
