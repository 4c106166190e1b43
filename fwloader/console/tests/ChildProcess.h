// Runs a program as a child process with an argument vector (no shell), feeds
// its standard input and collects its output and exit code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fwldr::test {

struct ChildResult {
    int exitCode = -1;  // -1 when the child did not end by itself
    bool timedOut = false;
    std::string output;     // standard output and standard error together
    long peakMemoryKb = 0;  // the child's largest resident set
};

struct ChildOptions {
    // Standard input: the text (then end of input); nullopt closes it.
    std::optional<std::string> input;
    std::vector<std::string> extraEnv;  // NAME=value added to the test's environment
    int timeoutMs = 30000;
    // Standard descriptors (1, 2) that the child starts with closed; output is then collected from
    // the other one only. Input is closed by leaving `input` empty.
    std::vector<int> closed;
    // Called with the child's process id once it runs (it stays valid until RunChild returns).
    std::function<void(int pid)> started;
};

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options);

// Starts a program in the background with its output going to a pipe; used for
// servers that print one line before they serve.
class BackgroundChild {
public:
    BackgroundChild(const std::string& program, const std::vector<std::string>& args);
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;

    // The first line of output (without its line end); empty on failure.
    std::string ReadLine(int timeoutMs);
    bool Running() const { return pid_ > 0; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

}  // namespace fwldr::test
