/*
 * Opens a named device with a text line on the manager's socket, then exchanges binary control
 * records over the same connection. Control writes a 12-byte head with the input behind it, and
 * reads an 8-byte head with the output behind it. SendAll and ReceiveAtLeast carry on after
 * partial transfers and leave the cause of a failure in errno. A failed transfer or a reply with
 * impossible lengths closes the descriptor, because the place in the stream is then unknown.
 */
#include "DriverDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "ByteOrder.h"

namespace qzplatform {

namespace {

constexpr int kAnswerTimeoutMs = 5000;
// Output bytes that the first receive of a reply takes along with its head.
constexpr size_t kInlineOutput = 64;

}  // namespace

DriverDevice::~DriverDevice() { Close(); }

void DriverDevice::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool DriverDevice::SendAll(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = send(fd_, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// May return more than the minimum: with least 8 and most 72, receives of 5 and then 20 bytes end
// the loop with got at 25.
bool DriverDevice::ReceiveAtLeast(void* data, size_t least, size_t most, size_t& got)
{
    auto* p = static_cast<uint8_t*>(data);
    got = 0;
    while (got < least) {
        // The socket's receive time-out bounds each wait for the driver's answer.
        const ssize_t n = recv(fd_, p + got, most - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // An expired SO_RCVTIMEO shows up as EAGAIN, and an orderly close by the peer returns 0
        // without setting errno, so both get a telling value here.
        if (n < 0 && errno == EAGAIN) errno = ETIMEDOUT;
        if (n == 0) errno = ECONNRESET;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool DriverDevice::ReceiveAll(void* data, size_t length)
{
    size_t got = 0;
    return ReceiveAtLeast(data, length, length, got);
}

int DriverDevice::Open(const std::string& name, const std::string& socketPath)
{
    Close();
    if (!IsValidServiceName(name)) return ENOENT;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof sa.sun_path) return ENAMETOOLONG;
    std::memcpy(sa.sun_path, socketPath.c_str(), socketPath.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return errno;
    // The part below a second is turned into microseconds: 5000 ms gives 5 s and 0 us.
    const timeval answerTimeout{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &answerTimeout, sizeof answerTimeout);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int err = errno;
        Close();
        return err;
    }
    const std::string request = "OPEN " + name + "\n";
    std::string answer;
    char c = 0;
    bool ok = SendAll(request.data(), request.size());
    while (ok && answer.size() < 64) {
        // Reading single bytes stops exactly at the line end, so nothing that follows the answer
        // line is swallowed.
        ok = ReceiveAll(&c, 1);
        if (!ok || c == '\n') break;
        answer.push_back(c);
    }
    const int err = !ok ? (errno ? errno : ECONNRESET) : answer == "OK" ? 0 : answer == "ERR ACCESS" ? EACCES : ENOENT;
    if (err != 0) Close();
    return err;
}

uint32_t DriverDevice::Control(uint32_t code, const void* input, uint32_t inputLength, void* output,
                               uint32_t outputLength, uint32_t* returned)
{
    if (returned) *returned = 0;
    if (fd_ < 0) return EBADF;
    // Checked before the request is built, which also keeps 12 + inputLength from wrapping round.
    if (inputLength > kMaxControlInput || outputLength > kMaxControlOutput) return EINVAL;
    std::vector<uint8_t> request(12 + inputLength);
    PutU32(request.data(), code);
    PutU32(request.data() + 4, inputLength);
    PutU32(request.data() + 8, outputLength);
    if (inputLength) std::memcpy(request.data() + 12, input, inputLength);
    // The reply's head and, for the usual short output, its whole output come with one receive.
    uint8_t first[8 + kInlineOutput];
    size_t got = 0;
    if (!SendAll(request.data(), request.size()) ||
        !ReceiveAtLeast(first, 8, 8 + std::min<size_t>(outputLength, kInlineOutput), got)) {
        const int err = errno ? errno : ECONNRESET;
        Close();
        return static_cast<uint32_t>(err);
    }
    const uint32_t result = GetU32(first);
    const uint32_t length = GetU32(first + 4);
    // Output bytes that arrived together with the 8-byte head.
    const size_t inFirst = got - 8;
    // Tested before the copy below. If 4 bytes are announced but 14 arrived, inFirst is 6 and the
    // reply is refused.
    if (length > outputLength || inFirst > length) {  // more than asked for, or than announced
        Close();
        return EPROTO;
    }
    if (inFirst) std::memcpy(output, first + 8, inFirst);
    // The rest goes straight into the caller's buffer: of 200 bytes, at most 64 come with the
    // head, which leaves 136 or more to read here.
    if (length > inFirst && !ReceiveAll(static_cast<uint8_t*>(output) + inFirst, length - inFirst)) {
        const int err = errno ? errno : ECONNRESET;
        Close();
        return static_cast<uint32_t>(err);
    }
    // Also set when the driver reports a failure, since that reply was received whole and the
    // connection stays open.
    if (returned) *returned = length;
    return result;
}

}  // namespace qzplatform
