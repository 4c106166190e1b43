// Process-wide state of the download library, its clock and console, and the deadline timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace fwl {

// Milliseconds of a monotonic clock. Tests replace it to make time-outs take no time.
using ClockFn = std::function<uint64_t()>;
uint64_t NowMs();
void SetClock(ClockFn clock);  // an empty function restores the steady clock
void SleepMs(uint32_t ms);     // real sleep, unaffected by the test clock
// How long a blocking sequence waits for the device's answer per pass (it wakes as soon as the
// answer is there): 2 ms on the steady clock, 0 under a test clock, whose time passes by looking.
uint32_t AnswerWaitMs();

// The console of the calling process: output, a waiting key, reading a key without echo.
class Console {
public:
    virtual ~Console() = default;
    virtual void Print(const std::string& text) = 0;
    virtual bool KeyWaiting() = 0;
    virtual int ReadKey() = 0;
};
Console& GetConsole();
void SetConsole(Console* console);  // nullptr restores the process console

// Library-wide state shared by the sequences (one transfer at a time per process).
extern uint32_t TransferTimeout;
extern uint32_t SavedTransferTimeout;
extern bool ConnectPending;
extern uint16_t ResendRequest;
extern char RetryKey;
extern uint32_t HexReadLimit;

// Bound of the wait for a restarting device after the application-start answer.
extern uint32_t ApplStartWaitMs;

// Most bytes of a download that a run holds in memory: the records of a HEX file as they are sent,
// the stretch of a BIN file. Far beyond any memory of the device; a larger download is refused.
extern size_t DownloadImageLimit;

}  // namespace fwl

// Deadline timer on the monotonic millisecond clock; a time-out of 0 never expires by time,
// a key press at the console counts as its expiry and is consumed.
class C_Timer {
public:
    bool Start(uint32_t ms);
    bool Expired();

private:
    static constexpr uint64_t kNoDeadline = UINT64_MAX;
    uint64_t deadline_ = kNoDeadline;
    uint64_t current_ = 0;
    uint64_t start_ = 0;
};
