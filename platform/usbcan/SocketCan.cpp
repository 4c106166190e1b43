// The USB CAN stand-in on a SocketCAN interface: a raw, non-blocking CAN socket. The interface's
// bit rate is the system's setting; the timing word is not applied. Bus-off comes from the
// controller's error frames and lasts until the adapter is initialised again.

#include <cerrno>
#include <cstring>

#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "UsbCanBackend.h"

namespace qzplatform::usbcan {

namespace {

// These errors mean the descriptor or its interface is no longer usable. Callers latch gone_ on
// them; any other error leaves the adapter usable for the next call.
bool InterfaceGone(int err) { return err == ENETDOWN || err == ENODEV || err == ENXIO || err == EBADF; }

class SocketCan final : public Backend {
public:
    explicit SocketCan(int fd) : fd_(fd) {}
    ~SocketCan() override { close(fd_); }

    // Loops until a data or remote frame, an empty queue or an error ends the call. Error frames
    // are consumed on the way and not handed to the caller.
    uint32_t Read(UsbCanFrame& frame) override
    {
        bool waited = false;
        for (;;) {
            if (gone_) return USBCAN_NOT_READY | USBCAN_QUEUE_EMPTY;
            can_frame f{};
            const ssize_t n = recv(fd_, &f, sizeof f, MSG_DONTWAIT);
            if (n < 0) {
                const int err = errno;
                if (err == EAGAIN || err == EINTR) {
                    // The wait happens at most once per call, so an error frame that ends the poll
                    // cannot start a second one. After bus-off the empty queue is reported without
                    // waiting.
                    if (!waited && !busOff_) {
                        // Nothing yet: wait once on the socket for a frame or an error frame.
                        waited = true;
                        pollfd pfd{fd_, POLLIN, 0};
                        if (poll(&pfd, 1, kReadWaitMs) > 0) continue;
                    }
                    return (busOff_ ? USBCAN_BUS_OFF : 0) | USBCAN_QUEUE_EMPTY;
                }
                if (InterfaceGone(err)) gone_ = true;
                return gone_ ? USBCAN_NOT_READY | USBCAN_QUEUE_EMPTY : USBCAN_READ_FAILED;
            }
            if (n != static_cast<ssize_t>(sizeof f)) return USBCAN_READ_FAILED;
            // The flag is kept in busOff_ and the loop goes on, because ordinary frames may be
            // queued behind the error frame.
            if (f.can_id & CAN_ERR_FLAG) {
                if (f.can_id & CAN_ERR_BUSOFF) busOff_ = true;
                continue;
            }
            const bool extended = (f.can_id & CAN_EFF_FLAG) != 0;
            // The mask strips the flag bits that share the word with the identifier: 0x91234567
            // has CAN_EFF_FLAG set and gives id 0x1234567 with type 2.
            frame.id = f.can_id & (extended ? CAN_EFF_MASK : CAN_SFF_MASK);
            frame.type = static_cast<uint8_t>(((f.can_id & CAN_RTR_FLAG) ? 1 : 0) | (extended ? 2 : 0));
            frame.length = f.can_dlc > 8 ? 8 : f.can_dlc;
            std::memcpy(frame.data, f.data, 8);
            return 0;
        }
    }

    uint32_t Write(const UsbCanFrame& frame) override
    {
        if (gone_) return USBCAN_NOT_READY;
        if (busOff_) return USBCAN_BUS_OFF;
        can_frame f{};
        // Masking first keeps stray high bits of the caller's id from being read as the flags
        // added below.
        f.can_id = frame.id & ((frame.type & 2) ? CAN_EFF_MASK : CAN_SFF_MASK);
        if (frame.type & 2) f.can_id |= CAN_EFF_FLAG;
        if (frame.type & 1) f.can_id |= CAN_RTR_FLAG;
        f.can_dlc = frame.length > 8 ? 8 : frame.length;
        std::memcpy(f.data, frame.data, f.can_dlc);
        const ssize_t n = send(fd_, &f, sizeof f, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(sizeof f)) return 0;
        if (n < 0 && InterfaceGone(errno)) {
            gone_ = true;
            return USBCAN_NOT_READY;
        }
        return USBCAN_SEND_FULL;  // a full queue refuses only this frame
    }

    uint32_t Status() override
    {
        if (gone_) return USBCAN_NOT_READY | USBCAN_QUEUE_EMPTY;
        uint32_t status = busOff_ ? USBCAN_BUS_OFF : 0;
        can_frame f{};
        // Peeking leaves the frame in the queue for Read. A waiting error frame therefore also
        // counts as a non-empty queue here.
        const ssize_t n = recv(fd_, &f, sizeof f, MSG_DONTWAIT | MSG_PEEK);
        if (n < 0 && InterfaceGone(errno)) {
            gone_ = true;
            return USBCAN_NOT_READY | USBCAN_QUEUE_EMPTY;
        }
        if (n <= 0) status |= USBCAN_QUEUE_EMPTY;
        return status;
    }

private:
    const int fd_;
    bool gone_ = false;
    // Set only by Read when it takes the error frame, and not cleared afterwards; recovery takes a
    // new object, which UsbCanInit creates.
    bool busOff_ = false;
};

}  // namespace

std::unique_ptr<Backend> OpenSocketCan(const char* interfaceName)
{
    const unsigned index = if_nametoindex(interfaceName);
    if (index == 0) return nullptr;
    const int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) return nullptr;
    // A raw CAN socket delivers no error frames by default; without this filter Read would not
    // learn of bus-off.
    const can_err_mask_t errors = CAN_ERR_BUSOFF;
    setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors);
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = static_cast<int>(index);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return nullptr;
    }
    // From here the object owns the descriptor and closes it in its destructor; the failure path
    // above has to close it itself.
    return std::make_unique<SocketCan>(fd);
}

}  // namespace qzplatform::usbcan
