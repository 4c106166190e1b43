#pragma once
// A child process started by absolute path with an argument vector, never through a shell. It
// inherits the program's environment and current folder; its standard input is a pipe that the
// program writes and closes, its standard output and error share one pipe that the program
// reads. Nothing else is inherited.
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qzplatform {

// How a child ended.
struct ExitStatus {
    bool exited = false;  // ended by itself: code holds its exit code
    int code = 0;
    int signal = 0;  // killed by this signal (exited false)
    int error = 0;   // errno when the status could not be read (exited false, signal 0)
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // Read end of the output pipe (non-blocking), for a poll or a socket notifier.
    virtual int OutputFd() const = 0;
    // Reads what the child wrote: >0 bytes, 0 at the end of its output, -1 when nothing is there yet.
    virtual ssize_t ReadOutput(char* buffer, size_t size) = 0;
    // Passes bytes to the child's standard input; false when its input is closed or gone.
    virtual bool WriteInput(std::string_view bytes) = 0;
    // Ends the child's input: a read of its standard input then sees the end of the file.
    virtual void CloseInput() = 0;
    // Waits for the child's end without a time limit (once; later calls return the same status).
    virtual ExitStatus Wait() = 0;
    // The status when the child has ended, without waiting; false while it runs.
    virtual bool TryWait(ExitStatus* status) = 0;
};

// Starts children. The program uses the POSIX launcher; tests put in a recording fake.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // nullptr with *error (an errno value) when the program cannot be started: the path is not
    // absolute, does not name an executable file, or the system refuses.
    virtual std::unique_ptr<ChildProcess> Start(const std::string& program, const std::vector<std::string>& args,
                                                int* error) = 0;
};

// posix_spawn: argv[0] is the program path, followed by `args`.
class PosixLauncher : public ProcessLauncher {
public:
    std::unique_ptr<ChildProcess> Start(const std::string& program, const std::vector<std::string>& args,
                                        int* error) override;
};

// The launcher in use (the POSIX one unless a test installed another).
ProcessLauncher& GetProcessLauncher();
// Installs `launcher` (not owned; nullptr restores the POSIX one) and returns the previous one.
ProcessLauncher* SetProcessLauncher(ProcessLauncher* launcher);

}  // namespace qzplatform
