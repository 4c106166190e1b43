#pragma once
// The USB CAN adapter's vendor library, as a stand-in of ours (libqz_usbcan.so): five calls that
// canif_usb binds, each returning a 32-bit status, 0 on success. The adapter is the simulated CAN
// bus when QZ_DEVSIM_CAN names its socket, else the SocketCAN interface QZ_CAN_INTERFACE
// (default can0), whose bit rate the system sets.

#include <stdint.h>

#define USBCAN_API __attribute__((visibility("default")))

#pragma pack(push, 1)
// One frame as the library hands it over.
struct UsbCanFrame {
    uint32_t id;     // standard identifier in bits 0 to 10, extended in bits 0 to 28
    uint8_t type;    // 0 standard data frame; bit 0 remote, bit 1 extended identifier
    uint8_t length;  // number of data bytes
    uint8_t data[8];
};
#pragma pack(pop)
static_assert(sizeof(UsbCanFrame) == 14, "the frame record is 14 bytes");

// Status bits.
static const uint32_t USBCAN_SEND_FULL = 0x0001;    // a send's result: no room for this frame
static const uint32_t USBCAN_READ_FAILED = 0x0004;  // a read's result: the frame could not be taken
static const uint32_t USBCAN_BUS_OFF = 0x0010;      // the controller left the bus
static const uint32_t USBCAN_QUEUE_EMPTY = 0x0020;  // the receive queue is empty
static const uint32_t USBCAN_NOT_READY = 0x0200;    // not initialised, or the interface is gone

#ifdef __cplusplus
extern "C" {
#endif

USBCAN_API uint32_t UsbCanClose(void);
// Initialises the adapter with a bus-timing word (BTR0 high, BTR1 low; 16 MHz controller clock);
// mode is 0 for standard frames. Initialising again restarts the adapter.
USBCAN_API uint32_t UsbCanInit(uint16_t timing, int32_t mode);
// Takes one frame of the receive queue. While the queue is empty it waits a few milliseconds for
// a frame to arrive (or for the controller's state to change), then reports the empty queue.
USBCAN_API uint32_t UsbCanRead(struct UsbCanFrame* frame);
USBCAN_API uint32_t UsbCanStatus(void);
USBCAN_API uint32_t UsbCanWrite(const struct UsbCanFrame* frame);

#ifdef __cplusplus
}
#endif
