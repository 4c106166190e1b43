/*
 * Starts a program with pipes on its standard streams and looks after it until it ends. Start
 * spawns the child with its output and error streams joined on one pipe, then hands the pid and
 * this program's pipe ends to a PosixChild, which owns them. Reads return at once while writes may
 * block, so a caller feeding much input should also drain the output. Wait and TryWait share one
 * stored status, collected from the system once.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qzplatform {
namespace {

class PosixChild : public ChildProcess {
public:
    PosixChild(pid_t pid, int in, int out) : pid_(pid), in_(in), out_(out) {}
    ~PosixChild() override
    {
        // Both pipes close before the wait, since a child blocked on reading input or writing
        // output might otherwise not end. A child that runs on regardless keeps the destructor
        // waiting.
        CloseInput();
        if (out_ >= 0) close(out_);
        if (!ended_) Wait();  // no zombie stays behind
    }
    int OutputFd() const override { return out_; }
    // Gives -1 when nothing is there yet and 0 at the end of the output. Other read errors also
    // give 0, so a reading loop ends on them.
    ssize_t ReadOutput(char* buffer, size_t size) override
    {
        if (out_ < 0) return 0;
        for (;;) {
            const ssize_t n = read(out_, buffer, size);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
            return 0;
        }
    }
    bool WriteInput(std::string_view bytes) override
    {
        // A child that has closed its input must not end this program with SIGPIPE: the
        // signal is held back while writing and taken away again when it came.
        sigset_t pipeSet, old;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
        bool ok = true;
        while (ok && !bytes.empty()) {
            // Checked inside the loop, so writing nothing succeeds even after CloseInput.
            if (in_ < 0) {
                ok = false;
                break;
            }
            const ssize_t n = write(in_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EPIPE) {
                    const timespec zero{0, 0};
                    // Takes the pending SIGPIPE without waiting. It must happen before the old
                    // mask returns, or the signal would be delivered then.
                    sigtimedwait(&pipeSet, nullptr, &zero);
                }
                ok = false;  // the child has closed its input or ended
                break;
            }
            // A pipe may take only part: if 4 of 10 bytes went, the next pass writes the other 6.
            bytes.remove_prefix(size_t(n));
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return ok;
    }
    void CloseInput() override
    {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    ExitStatus Wait() override
    {
        // Once collected, the pid may belong to another process, so it is not waited for again.
        if (ended_) return status_;
        int raw = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &raw, 0);
        } while (r < 0 && errno == EINTR);
        Take(r, raw);
        return status_;
    }
    bool TryWait(ExitStatus* status) override
    {
        if (!ended_) {
            int raw = 0;
            pid_t r;
            do {
                r = waitpid(pid_, &raw, WNOHANG);
            } while (r < 0 && errno == EINTR);
            // With WNOHANG, 0 means the child still runs; *status stays as it was.
            if (r == 0) return false;
            Take(r, raw);
        }
        if (status) *status = status_;
        return true;
    }

private:
    void Take(pid_t r, int raw)
    {
        // Set even when waitpid failed, so the error is kept as the final status and later calls
        // return it.
        ended_ = true;
        status_ = ExitStatus{};
        if (r < 0) {
            status_.error = errno;
        } else if (WIFEXITED(raw)) {
            status_.exited = true;
            status_.code = WEXITSTATUS(raw);
        } else if (WIFSIGNALED(raw)) {
            status_.signal = WTERMSIG(raw);
        }
    }

    pid_t pid_;
    int in_;
    int out_;
    bool ended_ = false;
    ExitStatus status_;
};

PosixLauncher posixLauncher;
// Borrowed, not owned: a launcher put here must live as long as it is in use.
ProcessLauncher* current = &posixLauncher;

}  // namespace

std::unique_ptr<ChildProcess> PosixLauncher::Start(const std::string& program, const std::vector<std::string>& args,
                                                   int* error)
{
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    struct stat st {};
    // With an absolute path, neither PATH nor the working directory decides what runs.
    if (program.empty() || program[0] != '/') {
        *error = EINVAL;
        return nullptr;
    }
    if (stat(program.c_str(), &st) != 0) {
        *error = errno;
        return nullptr;
    }
    // A folder can pass the X_OK test too, hence the check for a regular file.
    if (!S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) {
        *error = EACCES;
        return nullptr;
    }
    int in[2], out[2];
    // O_CLOEXEC keeps the pipe ends out of the started program. With a copy of in[1], the child
    // would hold its own input open and not see its end. The dup2 copies on the standard streams
    // lack the flag and survive.
    if (pipe2(in, O_CLOEXEC) != 0) {
        *error = errno;
        return nullptr;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = errno;
        close(in[0]);
        close(in[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the default signal dispositions and an empty mask, whatever
    // this program blocks or ignores.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The pointers borrow from program and args, which outlast the spawn call. The program path
    // serves as argv[0].
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error code directly, so rc is used below and not errno.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child's ends close on success and failure alike. While this program held out[1], reading
    // would not reach the end of the output.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        *error = rc;
        close(in[1]);
        close(out[0]);
        return nullptr;
    }
    // Only the reading end becomes non-blocking; the child's writes to the other end still block
    // when the pipe is full.
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    return std::make_unique<PosixChild>(pid, in[1], out[0]);
}

ProcessLauncher& GetProcessLauncher() { return *current; }

ProcessLauncher* SetProcessLauncher(ProcessLauncher* launcher)
{
    ProcessLauncher* previous = current;
    // Null brings back the built-in launcher; the returned pointer lets the caller restore the
    // earlier one.
    current = launcher ? launcher : &posixLauncher;
    return previous;
}

}  // namespace qzplatform
