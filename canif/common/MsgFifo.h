#pragma once
// The message FIFO: a ring of 12-byte frame records behind a 16-byte header in one block of
// memory. A ring of capacity n holds at most n - 1 frames: one slot always stays free.

#include <cstdint>

#include "CanTypes.h"

namespace canif {

// Largest capacity whose block size still fits the 16-bit size field when the library allocates.
constexpr uint16_t kMaxAllocatedCapacity = 5459;

// Writes the header of *fifo (allocating the block first when allocate is nonzero; the caller's
// block otherwise). True when there is a block.
bool FifoCreate(CAN_MSG_FIFO** fifo, uint16_t capacity, uint16_t elementSize, uint8_t allocate);
void FifoFree(CAN_MSG_FIFO* fifo);
void FifoClear(CAN_MSG_FIFO* fifo);
bool FifoNotEmpty(const CAN_MSG_FIFO* fifo);
bool FifoFull(const CAN_MSG_FIFO* fifo);
// Copies the oldest 12-byte record out; false (nothing copied) when the ring is empty.
bool FifoPop(CAN_MSG_FIFO* fifo, void* record);
// Stores one 12-byte record; false (header unchanged) when the ring is full.
bool FifoPush(CAN_MSG_FIFO* fifo, const void* record);
// The address of slot i of the ring.
uint8_t* FifoSlot(CAN_MSG_FIFO* fifo, uint16_t i);

// The shared part of the FIFO entry points: creating (refused for capacity 0 and, when the
// library is to allocate, above kMaxAllocatedCapacity) and releasing.
bool OpenMsgFifo(CAN_MSG_FIFO** fifo, uint16_t capacity, uint8_t allocate);
void CloseMsgFifo(CAN_MSG_FIFO* fifo);

}  // namespace canif
