/*
 * Reads typed or prepared answers and writes the console text. Fill supplies one buffer that Peek
 * and Get work on, and the Read methods build on these two, skipping white space first. They
 * change the caller's variable only when they return Ok. WaitKey takes a single key without Enter
 * by switching the terminal mode for a moment, with signal handlers that restore it if the process
 * is interrupted.
 */
#include "LoaderConsole.h"

#include "ValueScan.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <termios.h>
#include <unistd.h>

namespace fwldr {

namespace {

// The terminal settings in force before a raw key wait, restored by the signal
// handler when the process is interrupted during the wait.
struct termios g_savedTerminal;
// Tells the handler that g_savedTerminal and g_terminalFd are filled and have to be put back. The
// type is one that a signal handler may access.
volatile sig_atomic_t g_terminalRaw = 0;
int g_terminalFd = -1;

extern "C" void RestoreTerminalAndRaise(int sig)
{
    if (g_terminalRaw) tcsetattr(g_terminalFd, TCSANOW, &g_savedTerminal);
    // With the default action back in place, the raised signal ends the process as if it had not
    // been caught.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

LoaderConsole::LoaderConsole(int inFd, std::FILE* out) : fd_(inFd), out_(out) {}

// Answers come from the given text alone. With ended_ already set, Fill reports the end once the
// text is used up and reads no descriptor.
LoaderConsole::LoaderConsole(std::string input, std::FILE* out)
    : fd_(-1), out_(out), buffer_(std::move(input)), ended_(true)
{}

// Writes by length, so the text needs no terminating zero.
void LoaderConsole::Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), out_); }

void LoaderConsole::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(out_, format, args);
    va_end(args);
}

void LoaderConsole::Flush() { std::fflush(out_); }

bool LoaderConsole::InputIsTerminal() const { return fd_ >= 0 && isatty(fd_); }

bool LoaderConsole::Fill()
{
    // The buffer is refilled only when it is used up, so unread characters remain for the next
    // answer.
    if (pos_ < buffer_.size()) return true;
    if (ended_ || fd_ < 0) {
        ended_ = true;
        return false;
    }
    // Everything written so far belongs before the answer.
    std::fflush(out_);
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.assign(chunk, static_cast<std::size_t>(n));
            pos_ = 0;
            return true;
        }
        // An interrupted read is repeated. A result of 0 or another error counts as the end of
        // input, and ended_ keeps it that way for later calls.
        if (n < 0 && errno == EINTR) continue;
        ended_ = true;
        return false;
    }
}

// The cast keeps a byte such as 0xFF at 255, so it cannot be mistaken for the -1 that marks the
// end.
int LoaderConsole::Peek() { return Fill() ? static_cast<unsigned char>(buffer_[pos_]) : -1; }

int LoaderConsole::Get() { return Fill() ? static_cast<unsigned char>(buffer_[pos_++]) : -1; }

void LoaderConsole::SkipSpace()
{
    int c;
    while ((c = Peek()) >= 0 && IsScanSpace(static_cast<char>(c))) Get();
}

void LoaderConsole::DiscardLine()
{
    int c;
    while ((c = Get()) >= 0 && c != '\n') {}
}

LoaderConsole::Read LoaderConsole::ReadDecimal(int32_t& value)
{
    SkipSpace();
    if (Peek() < 0) return Read::End;
    std::string text;
    // Takes only the sign and digits: of 12abc it collects 12 and leaves abc for the next read.
    if (Peek() == '+' || Peek() == '-') text.push_back(static_cast<char>(Get()));
    while (Peek() >= '0' && Peek() <= '9') text.push_back(static_cast<char>(Get()));
    bool ok = false;
    const int32_t v = ScanDecimal(text, &ok);
    if (!ok) {
        // Drops the rest of the line, so a wrong answer is not scanned again by the repeated
        // prompt.
        DiscardLine();
        return Read::NotNumber;
    }
    value = v;
    return Read::Ok;
}

LoaderConsole::Read LoaderConsole::ReadHex(uint32_t& value)
{
    SkipSpace();
    if (Peek() < 0) return Read::End;
    std::string text;
    uint32_t d = 0;
    if (Peek() == '+' || Peek() == '-') text.push_back(static_cast<char>(Get()));
    // An optional 0x is collected with the digits, so 0x1F and 1F are both taken whole.
    if (Peek() == '0') {
        text.push_back(static_cast<char>(Get()));
        if (Peek() == 'x' || Peek() == 'X') text.push_back(static_cast<char>(Get()));
    }
    while (Peek() >= 0 && HexDigitValue(static_cast<char>(Peek()), d)) text.push_back(static_cast<char>(Get()));
    bool ok = false;
    const uint32_t v = ScanHex(text, 8, &ok);
    if (!ok) {
        DiscardLine();
        return Read::NotNumber;
    }
    value = v;
    return Read::Ok;
}

LoaderConsole::Read LoaderConsole::ReadChar(char& c)
{
    // Skips the line end left over from an earlier answer, which would otherwise be taken as the
    // character.
    SkipSpace();
    const int k = Get();
    if (k < 0) return Read::End;
    c = static_cast<char>(k);
    return Read::Ok;
}

LoaderConsole::Read LoaderConsole::ReadWord(std::string& word, std::size_t maxLength)
{
    SkipSpace();
    if (Peek() < 0) return Read::End;
    std::string text;
    int c;
    while ((c = Peek()) >= 0 && !IsScanSpace(static_cast<char>(c))) text.push_back(static_cast<char>(Get()));
    // The word is read to its end before the length is tested, so none of it is left over for the
    // next prompt.
    if (text.size() > maxLength) {
        DiscardLine();
        return Read::TooLong;
    }
    word = text;
    return Read::Ok;
}

void LoaderConsole::WaitKey()
{
    std::fflush(out_);
    if (!InputIsTerminal()) {
        Get();  // one byte, or the end of input
        return;
    }
    struct termios raw;
    if (tcgetattr(fd_, &g_savedTerminal) != 0) {
        Get();
        return;
    }
    raw = g_savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Together with the next setting this makes read block until one byte has arrived.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_terminalFd = fd_;
    struct sigaction restore {
    }, oldInt{}, oldTerm{}, oldHup{};
    restore.sa_handler = RestoreTerminalAndRaise;
    sigemptyset(&restore.sa_mask);
    sigaction(SIGINT, &restore, &oldInt);
    sigaction(SIGTERM, &restore, &oldTerm);
    sigaction(SIGHUP, &restore, &oldHup);
    // Set before the mode changes and cleared only after it is restored, so a signal in between
    // finds valid settings to put back.
    g_terminalRaw = 1;
    tcsetattr(fd_, TCSANOW, &raw);
    char key;
    ssize_t n;
    do {
        // Reads the descriptor directly, so a line end still in the buffer does not count as the
        // key.
        n = ::read(fd_, &key, 1);
    } while (n < 0 && errno == EINTR);
    tcsetattr(fd_, TCSANOW, &g_savedTerminal);
    g_terminalRaw = 0;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
}

}  // namespace fwldr
