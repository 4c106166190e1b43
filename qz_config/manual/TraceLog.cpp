#include "manual/TraceLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <sstream>

int32_t TraceLineNumber = 0;

namespace {

// The open trace log, -1 when none.
int TraceLogFd = -1;

// A C integer format's text (plain integers print the same in every locale).
std::string Printf(const char* format, int value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// "%8.2f" of hundredths, with "." whatever the locale.
std::string Degrees(int32_t hundredths)
{
    char digits[48];
    const auto r =
        std::to_chars(digits, digits + sizeof digits, double(hundredths) * 0.01, std::chars_format::fixed, 2);
    std::string text(digits, r.ptr);
    if (text.size() < 8) text.insert(0, 8 - text.size(), ' ');
    return text;
}

// The end of the log that is open for appending as `opened`: a few kilobytes hold its last line,
// however long the log is. Read through a name that still is that same file; empty when it
// cannot be read (a log that its owner may only write).
std::string ReadTail(const char* name, const struct stat& opened)
{
    constexpr off_t kTail = 4096;
    std::string tail;
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return tail;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == opened.st_dev && st.st_ino == opened.st_ino) {
        const off_t start = st.st_size > kTail ? st.st_size - kTail : 0;
        tail.resize(size_t(st.st_size - start));
        size_t done = 0;
        while (done < tail.size()) {
            const ssize_t n = ::pread(fd, tail.data() + done, tail.size() - done, start + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        tail.resize(done);
    }
    ::close(fd);
    return tail;
}

}  // namespace

int32_t NextTraceLineNumber(const std::string& text)
{
    // The last line that holds anything but blanks and line ends.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    if (end == 0) return 0;
    const size_t begin = text.rfind('\n', end - 1) == std::string::npos ? 0 : text.rfind('\n', end - 1) + 1;
    std::istringstream line(text.substr(begin, end - begin));
    long long number = 0;
    std::string word;
    if (!(line >> number) || !(line >> word)) return 0;
    return TraceLineAfter(number);
}

int32_t TraceLineAfter(long long number) { return number >= 0 && number < INT32_MAX ? int32_t(number + 1) : 0; }

int OpenTraceLog(TDatenPfad& path, int32_t& nextNumber)
{
    CloseTraceLog();
    nextNumber = 0;
    path.NewFile = 0;
    // Appended to as it is, or created. Never through a symbolic link planted under the name
    // (its target would receive the lines, or be created), and without waiting for a reader
    // when the name is a pipe.
    const char* name = path.FilePath.c_str();
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(name, flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name, flags | O_CREAT | O_EXCL, 0666);
        path.NewFile = 1;
    }
    if (fd < 0) return 0;
    const int status = ::fcntl(fd, F_GETFL);
    struct stat st {};
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return 0;
    }
    if (!path.NewFile && S_ISREG(st.st_mode)) nextNumber = NextTraceLineNumber(ReadTail(name, st));
    TraceLogFd = fd;
    return 1;
}

int AppendTraceLog(const std::string& line)
{
    if (TraceLogFd < 0) return 0;
    const std::string text = line + "\r\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(TraceLogFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += size_t(n);
    }
    return 1;
}

int CloseTraceLog()
{
    if (TraceLogFd >= 0) ::close(TraceLogFd);
    TraceLogFd = -1;
    return 1;
}

bool TraceLogOpen() { return TraceLogFd >= 0; }

TraceLines FormatTraceLines(TTraceEntry& sample, int32_t lineNumber, bool clusterMember)
{
    const char* state = (sample.StateBits & 0x08) ? "OK" : (sample.StateBits & 0x10) ? "KO" : "--";
    const bool two = sample.FunctionNumber < 512 && clusterMember && sample.ObjectValue != sample.SecondObjectValue;
    // The result of one side of a cluster is reported under the number of the other.
    if (two)
        sample.FunctionNumber =
            uint16_t(sample.FunctionNumber % 4 == 1 ? sample.FunctionNumber + 2 : sample.FunctionNumber - 2);
    const std::string number = Printf("%6d", lineNumber);
    const std::string function = Printf("%3d", int(int16_t(sample.FunctionNumber)));
    const std::string first = Degrees(sample.ObjectValue);
    const std::string error = Printf("%02x", sample.ErrorBits);
    TraceLines lines;
    if (two) {
        const std::string second = Degrees(sample.SecondObjectValue);
        lines.Memo = number + " " + function + "    " + first + " " + second + " " + state;
        lines.File = number + "   " + function + "   " + first + "/" + second + " " + state + " " + error + " ";
    } else {
        lines.Memo = number + " " + function + "    " + first + "          " + state;
        lines.File = number + "   " + function + "   " + first + "          " + state + " " + error + " ";
    }
    return lines;
}
