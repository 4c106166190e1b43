/*
 * Plays a serial device on the master side of a pseudo-terminal. The server thread reads bytes in
 * Run(), OnByte() collects them into a frame and checks its sum, and Serve() asks the handler,
 * applies at most one injected fault and writes the framed answer. Receiver state and earlier
 * answers belong to that thread alone; the fault queue is shared under faultMutex_ and the
 * counters are atomic. The descriptors must outlive the thread, which fixes the order in Stop().
 */
#include "PtyServer.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qzsim {

namespace {

constexpr size_t kNormalPayload = 8;
constexpr size_t kFastMaxPayload = 2044;
// A pause this long inside a frame makes the device start a new one.
constexpr uint64_t kInterByteGapMs = 100;

uint8_t Sum(const uint8_t* p, size_t n)
{
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<uint8_t>(s);
}

}  // namespace

PtyServer::PtyServer(Framing framing, FrameHandler handler) : framing_(framing), handler_(std::move(handler)) {}

PtyServer::~PtyServer() { Stop(); }

int PtyServer::Start()
{
    if (master_ >= 0) return EBUSY;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return errno;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        // Kept before Stop(), whose system calls may change errno.
        const int err = errno;
        Stop();
        return err;
    }
    slavePath_ = ptsname(master_);
    // A new slave is canonical with echo; it must be raw before the client's first byte. The
    // simulator keeps it open, so that the master never sees the line hung up between clients.
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios tio {};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
        const int err = errno;
        Stop();
        return err;
    }
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    // With a blocking master, WriteAll() could hang on a client that does not read and would not
    // notice a stop.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (const int err = server_.Start([this] { Run(); })) {
        Stop();
        return err;
    }
    return 0;
}

void PtyServer::Stop()
{
    // Joins the thread before the descriptors it polls are closed. Resetting them to -1 lets
    // Start() run again and makes a second Stop() harmless.
    server_.Stop();
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void PtyServer::InjectFault(Fault fault)
{
    std::lock_guard lock(faultMutex_);
    faults_.push_back(fault);
}

void PtyServer::Run()
{
    while (!server_.Stopping()) {
        struct pollfd pfd[2] = {{master_, POLLIN, 0}, {server_.WakeFd(), POLLIN, 0}};
        const int ready = poll(pfd, 2, static_cast<int>(kInterByteGapMs));
        if (ready == 0) {
            // The line stayed quiet: a frame begun before is abandoned.
            rx_.clear();
            expected_ = 0;
            continue;
        }
        if (ready < 0) continue;
        if (pfd[1].revents) break;
        uint8_t buf[512];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) {
            // EIO is what a master reports when the slave side is hung up, so it does not end the
            // server.
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) break;
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) OnByte(buf[i]);
    }
}

void PtyServer::OnByte(uint8_t byte)
{
    if (framing_ == Framing::Normal) {
        rx_.push_back(byte);
        // Normal frames have no start mark, so position alone tells payload from sum. After a lost
        // byte, only a quiet line puts the receiver back in step.
        if (rx_.size() < kNormalPayload + 1) return;
        const bool good = Sum(rx_.data(), kNormalPayload) == rx_[kNormalPayload];
        Frame payload(rx_.begin(), rx_.begin() + kNormalPayload);
        rx_.clear();
        if (!good) {
            ++badFrames_;
            return;  // the device drops a frame with a wrong sum and answers nothing
        }
        Serve(payload);
        return;
    }

    // Fast framing: hunt for the start byte, then take the length.
    if (rx_.empty() && byte != 0xBB) return;
    rx_.push_back(byte);
    if (rx_.size() == 3) {
        const size_t len = rx_[1] | (static_cast<size_t>(rx_[2]) << 8);
        if (len > kFastMaxPayload) {
            ++badFrames_;
            rx_.clear();  // does not fit the device's buffer: dropped, hunt for the next start
            return;
        }
        // Three header bytes and the sum come on top: BB 05 00 announces 5 payload bytes, so the
        // frame is whole at 9.
        expected_ = len + 4;
    }
    // expected_ is still 0 until the length has arrived, so the first test is what holds back a
    // frame of one or two bytes.
    if (rx_.size() < 3 || rx_.size() < expected_) return;
    const bool good = Sum(rx_.data(), expected_ - 1) == rx_[expected_ - 1];
    Frame payload(rx_.begin() + 3, rx_.begin() + static_cast<long>(expected_ - 1));
    rx_.clear();
    expected_ = 0;
    if (!good) {
        ++badFrames_;
        return;
    }
    Serve(payload);
}

void PtyServer::Serve(const Frame& payload)
{
    Frame answer = handler_ ? handler_(payload) : Frame{};
    ++framesServed_;
    // A request without an answer leaves the fault queue untouched, so the fault waits for the
    // next real answer.
    if (answer.empty()) return;
    bool badSum = false;
    Frame before;
    std::vector<Frame> answers{answer};
    std::optional<Fault> relay;
    {
        std::lock_guard lock(faultMutex_);
        while (!faults_.empty()) {
            const Fault f = faults_.front();
            faults_.pop_front();
            // Returning here also keeps the unsent answer out of earlierAnswers_.
            if (f == Fault::NoAnswer) return;
            if (f == Fault::BadSum) {
                badSum = true;
                break;
            }
            if (f == Fault::NoiseBefore) before.insert(before.end(), {0x00, 0x7F, 0x55, 0xAA, 0x13});
            if (f == Fault::OversizeBefore) {
                before.insert(before.end(), {0xBB, 0x00, 0x10});
                before.insert(before.end(), 16, 0x00);
            }
            if (f == Fault::DuplicateAnswer || f == Fault::DuplicateRequest || f == Fault::EarlierAnswerFirst)
                relay = f;
            break;
        }
    }
    // Taken before this answer is recorded: after answers A1 and A2, the front is A1, which then
    // goes out ahead of A3. With fewer than two recorded, the fault is used up without effect.
    const Frame earlier = earlierAnswers_.size() == 2 ? earlierAnswers_.front() : Frame{};
    if (relay == Fault::DuplicateRequest) {
        // Runs after the fault lock is released. handler_ is set here, since an empty one gives an
        // empty answer and returns above.
        Frame again = handler_(payload);
        if (!again.empty()) answers.push_back(std::move(again));
    }
    // Records only what the handler produced; the replays are added below so that they do not
    // count as earlier answers.
    for (const Frame& a : answers) {
        earlierAnswers_.push_back(a);
        if (earlierAnswers_.size() > 2) earlierAnswers_.pop_front();
    }
    if (relay == Fault::DuplicateAnswer) answers.push_back(answer);
    if (relay == Fault::EarlierAnswerFirst && !earlier.empty()) answers.insert(answers.begin(), earlier);
    Frame out = before;
    for (const Frame& a : answers) {
        const Frame framed = Framed(a);
        out.insert(out.end(), framed.begin(), framed.end());
    }
    // The last byte of out is the sum of the last answer, so adding one spoils just that frame.
    if (badSum) out.back() = static_cast<uint8_t>(out.back() + 1);
    WriteAll(out);
}

Frame PtyServer::Framed(Frame answer) const
{
    Frame out;
    if (framing_ == Framing::Normal) {
        // Shorter answers are padded with zeros and longer ones cut: 01 02 03 goes out as 01 02 03
        // 00 00 00 00 00 with sum 06.
        answer.resize(kNormalPayload, 0);
        out = answer;
        out.push_back(Sum(answer.data(), answer.size()));
    } else {
        if (answer.size() > kFastMaxPayload) answer.resize(kFastMaxPayload);
        out.push_back(0xBB);
        out.push_back(static_cast<uint8_t>(answer.size() & 0xFF));
        out.push_back(static_cast<uint8_t>(answer.size() >> 8));
        out.insert(out.end(), answer.begin(), answer.end());
        // The sum includes the start byte and length: BB 02 00 AB CD adds up to 0x235, so 35 is
        // sent.
        out.push_back(Sum(out.data(), out.size()));
    }
    return out;
}

void PtyServer::WriteAll(const Frame& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && !server_.Stopping()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        struct pollfd pfd {
            master_, POLLOUT, 0
        };
        // Waits for room in short steps, so the loop tests Stopping() again even if the client
        // never reads.
        poll(&pfd, 1, 50);
    }
}

}  // namespace qzsim
