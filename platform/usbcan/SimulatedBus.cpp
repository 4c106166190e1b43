// The USB CAN stand-in on the simulator's CAN bus: a node that announces the bit rate of its
// timing word. The bus may put the node's controller into a fault state (bus-off, failing reads,
// refused sends); it lasts until the adapter is initialised again.

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/time.h>

#include "CanBusPacket.h"
#include "UsbCanBackend.h"

namespace qzplatform::usbcan {

namespace {

using namespace qzsim;

class SimulatedBus final : public Backend {
public:
    explicit SimulatedBus(int fd) : fd_(fd) {}
    ~SimulatedBus() override { close(fd_); }

    uint32_t Read(UsbCanFrame& frame) override
    {
        // Nothing kept yet: wait on the bus socket (its receive time-out bounds the wait) for the
        // next packet, a frame or a state packet, which one receive takes as it comes.
        if (!waiting_ && !gone_ && !(faults_ & (kCanNodeBusOff | kCanNodeReadsFail))) {
            uint8_t p[64];
            Take(p, recv(fd_, p, sizeof p, 0));
        }
        const uint32_t status = Status();
        if (status & (USBCAN_NOT_READY | USBCAN_BUS_OFF)) return status | USBCAN_QUEUE_EMPTY;
        if (faults_ & kCanNodeReadsFail) return USBCAN_READ_FAILED;
        if (!waiting_) return USBCAN_QUEUE_EMPTY;
        frame.id = waiting_->id;
        frame.type = waiting_->kind;
        frame.length = waiting_->length > 8 ? 8 : waiting_->length;
        std::memcpy(frame.data, waiting_->data, 8);
        waiting_.reset();
        return 0;
    }

    uint32_t Write(const UsbCanFrame& frame) override
    {
        const uint32_t status = Status() & ~USBCAN_QUEUE_EMPTY;
        if (status) return status;
        if (faults_ & kCanNodeSendsRefused) return USBCAN_SEND_FULL;
        CanBusFrame f;
        f.kind = frame.type;
        f.id = frame.id;
        f.length = frame.length;
        std::memcpy(f.data, frame.data, frame.length > 8 ? 8 : frame.length);
        uint8_t p[kCanBusPacketSize];
        EncodeFrame(f, p);
        const ssize_t n = send(fd_, p, sizeof p, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(sizeof p)) return 0;
        if (n < 0 && (errno == EAGAIN || errno == ENOBUFS)) return USBCAN_SEND_FULL;
        gone_ = true;
        return USBCAN_NOT_READY;
    }

    uint32_t Status() override
    {
        Fetch();
        if (gone_) return USBCAN_NOT_READY | (waiting_ ? 0 : USBCAN_QUEUE_EMPTY);
        if (faults_ & kCanNodeBusOff) return USBCAN_BUS_OFF | USBCAN_QUEUE_EMPTY;
        if (faults_ & kCanNodeReadsFail) return 0;  // frames seem to wait, but no read succeeds
        return waiting_ ? 0 : USBCAN_QUEUE_EMPTY;
    }

private:
    // Looks at the socket until a frame waits (kept for the next read) or nothing is left; state
    // packets on the way change the controller's fault state.
    void Fetch()
    {
        while (!waiting_ && !gone_) {
            uint8_t p[64];
            if (!Take(p, recv(fd_, p, sizeof p, MSG_DONTWAIT))) return;
        }
    }

    // Takes what one receive brought (n its result); false when nothing more is to be read now.
    bool Take(const uint8_t* p, ssize_t n)
    {
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            gone_ = true;
            return false;
        }
        if (n < 0) return false;
        if (auto state = DecodeWordPacket(kCanPacketState, p, static_cast<size_t>(n))) {
            faults_ = *state;
            return true;
        }
        if (faults_ & kCanNodeBusOff) return true;  // off the bus: hears nothing
        waiting_ = DecodeFrame(p, static_cast<size_t>(n));
        return true;
    }

    const int fd_;
    bool gone_ = false;
    uint32_t faults_ = 0;
    std::optional<CanBusFrame> waiting_;
};

}  // namespace

std::unique_ptr<Backend> OpenSimulatedBus(const char* socketPath, uint32_t bitRate)
{
    const int fd = ConnectCanBus(socketPath, bitRate);
    if (fd < 0) return nullptr;
    const timeval wait{0, kReadWaitMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return std::make_unique<SimulatedBus>(fd);
}

}  // namespace qzplatform::usbcan
