#pragma once
// A recording stand-in for the process launcher: it remembers every start (program and
// arguments, what was written to the child's input and whether the input was closed) and plays
// scripted children: a start error, or output followed by an exit code or a signal.
#include <deque>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace qzplatform {

struct FakeChildScript {
    int startError = 0;  // nonzero: the start fails with this errno
    std::string output;  // what the child writes before it ends
    ExitStatus status{true, 0, 0, 0};
};

struct FakeStart {
    std::string program;
    std::vector<std::string> args;
    std::string input;  // bytes written to the child
    bool inputClosed = false;
};

class FakeLauncher : public ProcessLauncher {
public:
    // Children are played in the order given; when the script runs out, children exit with 0.
    void Add(FakeChildScript script) { scripts_.push_back(std::move(script)); }
    std::unique_ptr<ChildProcess> Start(const std::string& program, const std::vector<std::string>& args,
                                        int* error) override;
    const std::vector<FakeStart>& starts() const { return starts_; }
    std::vector<FakeStart>& starts() { return starts_; }

private:
    std::deque<FakeChildScript> scripts_;
    std::vector<FakeStart> starts_;
};

}  // namespace qzplatform
