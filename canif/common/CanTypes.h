#pragma once
// The records the CAN adapter libraries share: the 12-byte frame record in both layouts, the
// entry of the object table and the header of a message FIFO. Packed, little-endian (the
// machine's own order on every target we build for); sizes fixed below.

#include <cstdint>

#include "CanIfApi.h"

#pragma pack(push, 1)

// One frame in the layout of the libraries that keep their own mailboxes.
struct CAN_MSG {
    uint8_t length;       // data length code
    uint8_t reserved;     // always written 0
    uint16_t identifier;  // 11-bit standard identifier
    uint8_t data[8];      // bytes beyond the length are undefined
};

// One frame in the dongle driver's layout, also the slot layout of the FIFOs that driver fills.
struct CAN_MSG_DRV {
    uint16_t flags;        // delivered by the driver, handed on unchanged
    uint16_t lengthAndId;  // length in bits 12 to 15, identifier in bits 0 to 10
    uint8_t data[8];
};

// Header of a message FIFO; capacity slots of 12 bytes follow it in the same block.
struct CAN_MSG_FIFO {
    uint16_t capacity;
    uint16_t totalSize;    // capacity * 12 + 16, kept in 16 bits
    uint16_t elementSize;  // always written 12; the slot arithmetic uses 12 whatever it says
    uint16_t writeIndex;
    uint16_t readIndex;
    uint16_t state;     // overflow bits
    uint32_t reserved;  // not written by the library
};

// One entry of the object table; the handle of an object is its index.
struct CAN_OBJ {
    CAN_MSG_FIFO* fifo;  // null when the object delivers into its mailbox
    uint8_t flags;       // kObjSend, kObjReceive, kObjFifo; 0 = free
    uint8_t option;
    uint16_t id;
};

#pragma pack(pop)

static_assert(sizeof(CAN_MSG) == 12);
static_assert(sizeof(CAN_MSG_DRV) == 12);
static_assert(sizeof(CAN_MSG_FIFO) == 16);
static_assert(sizeof(CAN_OBJ) == sizeof(void*) + 4);

namespace canif {

constexpr int kObjects = 16;
constexpr uint16_t kSlotSize = 12;
constexpr uint16_t kFifoHeaderSize = 16;

enum : uint8_t { kObjSend = 1, kObjReceive = 2, kObjFifo = 4 };

// A handle that addresses the table.
inline bool ValidHandle(int16_t handle) { return handle >= 0 && handle < kObjects; }

// Bit rate in bit/s of a baud index 0 to 8 as the libraries read it, index 7 as 1 Mbit/s;
// 0 for any other index.
uint32_t BitRateOfIndex(int index);
// The bus-timing registers of a baud index 0 to 8 for a controller with a 16 MHz clock: BTR0 in
// the high byte, BTR1 in the low; index 7 runs 1 Mbit/s as index 8. 0 for any other index.
uint16_t BusTimingOfIndex(int index);

}  // namespace canif
