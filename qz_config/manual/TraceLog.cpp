#include "manual/TraceLog.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

int32_t TraceLineNumber = 0;

namespace {

std::FILE* TraceLogFile = nullptr;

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
    return int32_t(number + 1);
}

int OpenTraceLog(TDatenPfad& path, int32_t& nextNumber)
{
    CloseTraceLog();
    std::ifstream in(path.FilePath, std::ios::binary);
    path.NewFile = in ? 0 : 1;
    if (in) {
        // The end of the file holds the last line: a few kilobytes, however long the log is.
        constexpr std::streamoff kTail = 4096;
        in.seekg(0, std::ios::end);
        const std::streamoff size = std::max<std::streamoff>(0, std::streamoff(in.tellg()));
        const std::streamoff start = size > kTail ? size - kTail : 0;
        in.seekg(start);
        std::string tail(size_t(size - start), '\0');
        in.read(tail.data(), std::streamsize(tail.size()));
        tail.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
        nextNumber = NextTraceLineNumber(tail);
    } else {
        nextNumber = 0;
    }
    TraceLogFile = std::fopen(path.FilePath.c_str(), "ab");
    return TraceLogFile ? 1 : 0;
}

int AppendTraceLog(const std::string& line)
{
    if (!TraceLogFile) return 0;
    const std::string text = line + "\r\n";
    if (std::fwrite(text.data(), 1, text.size(), TraceLogFile) != text.size() || std::fflush(TraceLogFile) != 0)
        return -1;
    return 1;
}

int CloseTraceLog()
{
    if (TraceLogFile) std::fclose(TraceLogFile);
    TraceLogFile = nullptr;
    return 1;
}

bool TraceLogOpen() { return TraceLogFile != nullptr; }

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
