// The loader's console: formatted output, formatted keyboard input and the
// key wait. Input comes from a file descriptor (a terminal, a pipe or a closed
// input) or from a fixed text; the end of input is an answer of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fwldr {

class LoaderConsole {
public:
    enum class Read { Ok, NotNumber, TooLong, End };

    // Input from a file descriptor, output to a stream.
    LoaderConsole(int inFd, std::FILE* out);
    // Input from a fixed text (then end of input), output to a stream.
    LoaderConsole(std::string input, std::FILE* out);

    LoaderConsole(const LoaderConsole&) = delete;
    LoaderConsole& operator=(const LoaderConsole&) = delete;

    void Write(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Flush();
    std::FILE* Out() const { return out_; }

    // Formatted input. A number that is not there discards the rest of its line.
    Read ReadDecimal(int32_t& value);
    Read ReadHex(uint32_t& value);
    // One non-blank character.
    Read ReadChar(char& c);
    // One blank-free word of at most maxLength characters.
    Read ReadWord(std::string& word, std::size_t maxLength);

    // Waits for one key: on a terminal without echo and without a line end (the
    // terminal's settings are restored afterwards); otherwise one byte of input.
    // The end of input ends the wait.
    void WaitKey();

    bool InputIsTerminal() const;

private:
    int Peek();
    int Get();
    bool Fill();
    void SkipSpace();
    void DiscardLine();

    int fd_ = -1;
    std::FILE* out_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

}  // namespace fwldr
