/*
 * Starts programs through posix_spawn and reads what they print from a close-on-exec pipe, with
 * deadlines on a steady clock. RunChild does a whole run in one call: it wires the descriptors,
 * feeds the input, collects output until its end or the time limit, then reaps the child.
 * BackgroundChild splits this up: the constructor starts the program, ReadLine takes lines as they
 * come, and the destructor ends and reaps it. Argv builds the argument vector for both.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fwldr::test {

namespace {

// The entries point into `program` and `args`, so both must outlive the spawn call. The null entry
// ends the vector.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options)
{
    ChildResult result;
    int outPipe[2];
    int inPipe[2] = {-1, -1};
    // dup2 clears close-on-exec on its copies, so the child keeps the copies and loses the pipe's
    // own descriptors. If it inherited inPipe[1], it would hold its own input open and never see
    // the end.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (options.input && pipe2(inPipe, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) {
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    }
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (std::find(options.closed.begin(), options.closed.end(), fd) != options.closed.end()) {
            posix_spawn_file_actions_addclose(&actions, fd);
        } else {
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], fd);
        }
    }

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& extra : options.extraEnv) env.push_back(extra);
    std::vector<char*> envp;
    // Pointers are taken once `env` is complete: a later push_back could move the strings and
    // leave them dangling.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<char*> argv = Argv(program, args);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds the write end, read would never report the end of output.
    close(outPipe[1]);
    if (options.input) close(inPipe[0]);
    if (rc != 0) {
        close(outPipe[0]);
        if (options.input) close(inPipe[1]);
        return result;
    }
    // This runs before the input is fed and before the deadline is set, so neither step counts
    // against timeoutMs.
    if (options.started) options.started(pid);
    if (options.input) {
        const std::string& text = *options.input;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(inPipe[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(inPipe[1]);
    }

    // One fixed deadline, so steady output can't prolong the run: with 30000 ms, output after 29 s
    // leaves about 1000 ms for the next poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{outPipe[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(outPipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buf, static_cast<std::size_t>(n));
    }
    close(outPipe[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    // A child ended by a signal, including the SIGKILL above, keeps exitCode -1.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.peakMemoryKb = usage.ru_maxrss;
    return result;
}

// Only standard output goes to the pipe; input and errors stay those of this process. If the spawn
// fails, pid_ stays -1 and ReadLine meets the end of the pipe at once.
BackgroundChild::BackgroundChild(const std::string& program, const std::vector<std::string>& args)
{
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    std::vector<char*> argv = Argv(program, args);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    out_ = outPipe[0];
}

BackgroundChild::~BackgroundChild()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    if (out_ >= 0) close(out_);
}

// Bytes after the line end wait in pending_ for the next call: "ready\nmore" returns "ready" and
// keeps "more". Text that ends without a line end is not returned.
std::string BackgroundChild::ReadLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[512];
    for (;;) {
        const std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return {};
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return {};
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace fwldr::test
