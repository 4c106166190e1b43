#pragma once
// The object table with its mailboxes, pending flags, overrun latch, masks and the receive
// dispatch that the libraries keeping their own table share. One ObjectTable is a library's
// whole receive state; the library keeps it in a variable of its own.

#include <cstdint>

#include "CanTypes.h"

namespace canif {

struct ObjectTable {
    CAN_OBJ objects[kObjects];
    CAN_MSG mailboxes[kObjects];
    uint8_t pending[kObjects];
    uint8_t overrun;
    int16_t highestObject;
    uint16_t globalMask;
    uint16_t diagMask;
};

// What happens to a frame the dispatch gives to an object with a FIFO.
enum class FifoDelivery { Drop, Push };

// The state after opening the device: every object free, nothing pending, HighestObject 0,
// global mask 0x7FF, diagnostic mask 0. Mailboxes and the overrun latch are left alone.
void ResetObjects(ObjectTable& table);

// Opens a receive object: object 0 when useObject0 is nonzero (and it is free), else the first
// free of 1 to 14. Writes the index tried to *handle; false (nothing changed) when it is taken.
bool OpenReceiveObject(ObjectTable& table, int16_t* handle, uint16_t id, CAN_MSG_FIFO* fifo, uint8_t useObject0);

// Frees an object and clears its pending flag; HighestObject shrinks when it was the highest.
// A handle outside the table does nothing.
void CloseObject(ObjectTable& table, int16_t handle);

// The index that takes a standard data frame: the highest receive object from HighestObject
// down to 1 whose identifier agrees in every bit of the global mask, else object 0 by the
// diagnostic mask; -1 when none.
int DispatchTarget(const ObjectTable& table, uint16_t id);

// Runs the dispatch for one frame and delivers it: into the mailbox (setting the overrun latch
// when the mailbox was still pending), or by the FIFO rule. The index that took the frame into
// its mailbox or FIFO, or -1 when the frame was dropped.
int DeliverFrame(ObjectTable& table, uint16_t id, uint8_t length, const uint8_t* data, FifoDelivery fifos);

// Hands out the mailbox of a handle (all 8 data bytes, length, identifier, flags 0) and clears
// its pending flag; a handle outside the table writes nothing.
void ReadMailbox(ObjectTable& table, int16_t handle, uint8_t* data, uint8_t* length, uint16_t* id, uint16_t* flags);

// The overrun latch, read and cleared.
bool TakeOverrun(ObjectTable& table);

}  // namespace canif
