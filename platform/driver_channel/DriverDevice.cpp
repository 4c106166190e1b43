#include "DriverDevice.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ByteOrder.h"

namespace qzplatform {

namespace {

constexpr int kAnswerTimeoutMs = 5000;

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

bool DriverDevice::ReceiveAll(void* data, size_t length)
{
    auto* p = static_cast<uint8_t*>(data);
    while (length > 0) {
        pollfd pfd{fd_, POLLIN, 0};
        const int r = poll(&pfd, 1, kAnswerTimeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        const ssize_t n = r > 0 ? recv(fd_, p, length, 0) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ECONNRESET;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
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
    if (inputLength > kMaxControlInput || outputLength > kMaxControlOutput) return EINVAL;
    std::vector<uint8_t> request(12 + inputLength);
    PutU32(request.data(), code);
    PutU32(request.data() + 4, inputLength);
    PutU32(request.data() + 8, outputLength);
    if (inputLength) std::memcpy(request.data() + 12, input, inputLength);
    uint8_t head[8];
    if (!SendAll(request.data(), request.size()) || !ReceiveAll(head, sizeof head)) {
        const int err = errno ? errno : ECONNRESET;
        Close();
        return static_cast<uint32_t>(err);
    }
    const uint32_t result = GetU32(head);
    const uint32_t length = GetU32(head + 4);
    if (length > outputLength) {
        Close();
        return EPROTO;
    }
    if (length && !ReceiveAll(output, length)) {
        const int err = errno ? errno : ECONNRESET;
        Close();
        return static_cast<uint32_t>(err);
    }
    if (returned) *returned = length;
    return result;
}

}  // namespace qzplatform
