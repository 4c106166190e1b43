/*
 * Keeps CAN frames in arrival order in one block of memory, a header followed by the slots.
 * OpenMsgFifo checks the capacity and has FifoCreate fill in the header; after that FifoPush
 * advances only writeIndex and FifoPop only readIndex, both wrapping at the capacity. Equal
 * indexes mean an empty ring, so one slot stays free to tell a full ring apart.
 */
#include "MsgFifo.h"

#include <cstdlib>
#include <cstring>

namespace canif {

namespace {

// Indexes read from a header that the caller or a driver may have written: kept in the ring.
uint16_t Wrap(uint16_t index, uint16_t capacity) { return capacity == 0 ? 0 : index % capacity; }

}  // namespace

bool FifoCreate(CAN_MSG_FIFO** fifo, uint16_t capacity, uint16_t elementSize, uint8_t allocate)
{
    const uint16_t total = static_cast<uint16_t>(capacity * elementSize + kFifoHeaderSize);
    // With allocate 0, *fifo must already point to room for the header and all slots.
    if (allocate != 0) *fifo = static_cast<CAN_MSG_FIFO*>(std::malloc(total));
    CAN_MSG_FIFO* f = *fifo;
    if (!f) return false;
    f->capacity = capacity;
    f->totalSize = total;
    f->elementSize = elementSize;
    f->writeIndex = 0;
    f->readIndex = 0;
    f->state = 0;
    return true;
}

void FifoFree(CAN_MSG_FIFO* fifo) { std::free(fifo); }

void FifoClear(CAN_MSG_FIFO* fifo)
{
    fifo->writeIndex = 0;
    fifo->readIndex = 0;
    fifo->state = 0;
}

bool FifoNotEmpty(const CAN_MSG_FIFO* fifo) { return fifo->writeIndex != fifo->readIndex; }

bool FifoFull(const CAN_MSG_FIFO* fifo)
{
    if (fifo->capacity == 0) return true;
    // With capacity 4, writeIndex 3 and readIndex 0, (3 + 1) % 4 is 0: full with three frames.
    return (fifo->writeIndex + 1) % fifo->capacity == fifo->readIndex;
}

uint8_t* FifoSlot(CAN_MSG_FIFO* fifo, uint16_t i)
{
    return reinterpret_cast<uint8_t*>(fifo) + kFifoHeaderSize + static_cast<size_t>(i) * kSlotSize;
}

bool FifoPop(CAN_MSG_FIFO* fifo, void* record)
{
    if (!FifoNotEmpty(fifo) || fifo->capacity == 0) return false;
    const uint16_t read = Wrap(fifo->readIndex, fifo->capacity);
    std::memcpy(record, FifoSlot(fifo, read), kSlotSize);
    fifo->readIndex = static_cast<uint16_t>((read + 1) % fifo->capacity);
    return true;
}

bool FifoPush(CAN_MSG_FIFO* fifo, const void* record)
{
    if (fifo->capacity == 0) return false;
    const uint16_t write = Wrap(fifo->writeIndex, fifo->capacity);
    const uint16_t next = static_cast<uint16_t>((write + 1) % fifo->capacity);
    if (next == fifo->readIndex) return false;
    std::memcpy(FifoSlot(fifo, write), record, kSlotSize);
    fifo->writeIndex = next;
    return true;
}

bool OpenMsgFifo(CAN_MSG_FIFO** fifo, uint16_t capacity, uint8_t allocate)
{
    if (!fifo || capacity == 0) return false;
    // 5459 * 12 + 16 is 65524 and fits 16 bits; 5460 would give 65536, which wraps to 0.
    if (allocate != 0 && capacity > kMaxAllocatedCapacity) return false;
    return FifoCreate(fifo, capacity, kSlotSize, allocate);
}

void CloseMsgFifo(CAN_MSG_FIFO* fifo)
{
    if (fifo) FifoFree(fifo);
}

}  // namespace canif
