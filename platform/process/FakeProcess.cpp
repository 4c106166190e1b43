/*
 * Start takes the next script from the front of the queue, appends a record to starts_ and hands
 * back a child tied to that record by its index. The child's output sits in a real pipe from
 * construction on, so polling and reading work on a true descriptor, while its input goes straight
 * into the launcher's record. The launcher must therefore outlive the children it hands out.
 */
#include "FakeProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qzplatform {
namespace {

class FakeChild : public ChildProcess {
public:
    FakeChild(FakeLauncher& owner, size_t index, const FakeChildScript& script)
        : owner_(owner), index_(index), status_(script.status)
    {
        int p[2];
        if (pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
            // The scripted output fits a pipe: the tests' texts are short.
            if (!script.output.empty()) (void)!write(p[1], script.output.data(), script.output.size());
            // With no writer left, a read gives the scripted bytes and then 0 for the end, instead
            // of EAGAIN.
            close(p[1]);
            out_ = p[0];
        }
    }
    ~FakeChild() override
    {
        if (out_ >= 0) close(out_);
    }
    int OutputFd() const override { return out_; }
    ssize_t ReadOutput(char* buffer, size_t size) override
    {
        if (out_ < 0) return 0;
        const ssize_t n = read(out_, buffer, size);
        if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : 0;
        return n;
    }
    bool WriteInput(std::string_view bytes) override
    {
        FakeStart& s = owner_.starts()[index_];
        if (s.inputClosed) return false;
        s.input.append(bytes);
        return true;
    }
    void CloseInput() override { owner_.starts()[index_].inputClosed = true; }
    ExitStatus Wait() override { return status_; }
    bool TryWait(ExitStatus* status) override
    {
        if (status) *status = status_;
        return true;
    }

private:
    FakeLauncher& owner_;
    // An index, since a later Start may reallocate starts_ and leave a pointer or reference to the
    // record dangling.
    size_t index_;
    ExitStatus status_;
    int out_ = -1;
};

}  // namespace

std::unique_ptr<ChildProcess> FakeLauncher::Start(const std::string& program, const std::vector<std::string>& args,
                                                  int* error)
{
    FakeChildScript script;
    if (!scripts_.empty()) {
        script = std::move(scripts_.front());
        scripts_.pop_front();
    }
    // Recorded before the error check, so a refused start shows up in starts() too.
    starts_.push_back({program, args, {}, false});
    if (script.startError != 0) {
        if (error) *error = script.startError;
        return nullptr;
    }
    if (error) *error = 0;
    return std::make_unique<FakeChild>(*this, starts_.size() - 1, script);
}

}  // namespace qzplatform
