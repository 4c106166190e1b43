// A CAN adapter library for the tests: the common CAN adapter entry points over the simulated
// CAN bus of the device simulator (a Unix socket named by QZ_DEVSIM_CAN). It behaves as an
// adapter with receive objects 1 to 14 and the send object 15; a received message keeps the
// length field of the bus (0 to 15) and that many data bytes are copied out, as some adapters do.
//
// Built in variants for the fault tests:
//   QZ_CANSIM_WITHOUT_OPENDEVICE   CANOpenDevice is not exported
//   QZ_CANSIM_OPEN_FAILS           CANOpenDevice always fails
//   QZ_CANSIM_WRITES_REFUSED       CANWrMsg refuses every message and CANError reports an error
//   QZ_CANSIM_WRITES_BUSY          CANWrMsg refuses every message, CANError reports nothing

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "CanBusPacket.h"
#include "CanIfApi.h"

namespace {

constexpr int kObjects = 16;
constexpr int kSendObject = 15;

struct Object {
    bool open = false;
    uint16_t id = 0;
    bool unread = false;
    uint8_t len = 0;
    uint8_t data[qzsim::kCanBusDataBytes] = {};
};

int g_socket = -1;
Object g_objects[kObjects];
uint8_t g_error = 0;

// Takes every message that has arrived and stores it in the receive object of its identifier.
void Fetch()
{
    if (g_socket < 0) return;
    uint8_t p[64];
    for (;;) {
        const ssize_t n = recv(g_socket, p, sizeof p, MSG_DONTWAIT);
        if (n <= 0) return;
        const auto frame = qzsim::DecodeFrame(p, static_cast<size_t>(n));
        if (!frame || !frame->IsStandardData()) continue;
        const uint32_t id = frame->id;
        for (int h = 1; h < kSendObject; ++h) {
            Object& o = g_objects[h];
            if (!o.open || o.id != id) continue;
            o.len = frame->length;
            std::memcpy(o.data, frame->data, qzsim::kCanBusDataBytes);
            o.unread = true;
        }
    }
}

bool ValidReceive(int16_t h) { return h >= 1 && h < kSendObject && g_objects[h].open; }

}  // namespace

// Defined against the common declarations: a definition of another shape does not compile.
extern "C" {

void CANReset(void) {}

uint32_t CANError(void)
{
#if defined(QZ_CANSIM_WRITES_REFUSED)
    return 1;
#else
    const uint8_t e = g_error;
    g_error = 0;
    return e;
#endif
}

#if !defined(QZ_CANSIM_WITHOUT_OPENDEVICE)
uint8_t CANOpenDevice(int16_t baudIndex, int16_t, uint16_t)
{
#if defined(QZ_CANSIM_OPEN_FAILS)
    (void)baudIndex;
    return 0;
#else
    if (g_socket >= 0 || baudIndex < 0 || baudIndex > 8) return 0;
    const char* path = std::getenv(qzsim::kCanBusSocketVariable);
    if (!path || !*path) return 0;
    const int fd = qzsim::ConnectCanBus(path, 0);  // on the bus at any rate
    if (fd < 0) return 0;
    g_socket = fd;
    g_error = 0;
    for (Object& o : g_objects) o = Object{};
    return 1;
#endif
}
#endif

uint32_t CANCloseDevice(void)
{
    if (g_socket >= 0) close(g_socket);
    g_socket = -1;
    for (Object& o : g_objects) o = Object{};
    return 0;
}

uint8_t CANOpenSndObj(int16_t* handle, uint16_t identifier, uint8_t, uint32_t)
{
    *handle = kSendObject;
    if (g_socket < 0 || g_objects[kSendObject].open) return 0;
    g_objects[kSendObject].open = true;
    g_objects[kSendObject].id = identifier;
    return 1;
}

uint8_t CANOpenRcvObj(int16_t* handle, uint16_t identifier, CAN_MSG_FIFO*, uint32_t, uint8_t, uint8_t)
{
    for (int16_t h = 1; h < kSendObject; ++h) {
        if (g_objects[h].open) continue;
        *handle = h;
        if (g_socket < 0) return 0;
        g_objects[h] = Object{};
        g_objects[h].open = true;
        g_objects[h].id = identifier;
        return 1;
    }
    *handle = kSendObject - 1;
    return 0;
}

void CANCloseObj(int16_t handle)
{
    if (handle >= 0 && handle < kObjects) g_objects[handle] = Object{};
}

uint8_t CANRcvReady(int16_t handle)
{
    Fetch();
    return ValidReceive(handle) && g_objects[handle].unread ? 1 : 0;
}

void CANRdMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags)
{
    if (!ValidReceive(handle)) return;
    Object& o = g_objects[handle];
    std::memcpy(data, o.data, o.len);
    *length = o.len;
    if (identifier) *identifier = o.id;
    if (flags) *flags = 0;
    o.unread = false;
}

uint8_t CANSndReady(int16_t handle) { return handle == kSendObject && g_socket >= 0 ? 1 : 0; }

uint8_t CANWrMsg(int16_t handle, const uint8_t* data, uint8_t length, uint16_t identifier)
{
#if defined(QZ_CANSIM_WRITES_REFUSED) || defined(QZ_CANSIM_WRITES_BUSY)
    (void)handle;
    (void)data;
    (void)length;
    (void)identifier;
    return 0;
#else
    if (handle != kSendObject || !g_objects[kSendObject].open || g_socket < 0 || length > 8) return 0;
    qzsim::CanBusFrame frame;
    frame.id = identifier;
    frame.length = length;
    std::memcpy(frame.data, data, length);
    uint8_t p[qzsim::kCanBusPacketSize];
    qzsim::EncodeFrame(frame, p);
    if (send(g_socket, p, sizeof p, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof p)) {
        g_error = 1;
        return 0;
    }
    return 1;
#endif
}

}  // extern "C"
