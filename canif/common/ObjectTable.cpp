/*
 * Decides which open object takes a received CAN frame and stores the frame there.
 * OpenReceiveObject and CloseObject maintain the table and highestObject, where the search in
 * DispatchTarget starts; DeliverFrame then files the frame in the chosen object's FIFO or mailbox.
 * A mailbox holds one frame, marked in pending until ReadMailbox clears the mark; a frame arriving
 * before that sets the latch that TakeOverrun reads.
 */
#include "ObjectTable.h"

#include <algorithm>
#include <cstring>

#include "MsgFifo.h"

namespace canif {

namespace {

constexpr int kFirstReceive = 1;
constexpr int kLastReceive = 14;

bool InUse(const CAN_OBJ& o) { return (o.flags & (kObjSend | kObjReceive)) != 0; }
bool IsReceiver(const CAN_OBJ& o) { return (o.flags & (kObjSend | kObjReceive)) == kObjReceive; }

}  // namespace

uint32_t BitRateOfIndex(int index)
{
    static constexpr uint32_t kRates[] = {10000, 20000, 50000, 100000, 125000, 250000, 500000, 1000000, 1000000};
    return index >= 0 && index < 9 ? kRates[index] : 0;
}

uint16_t BusTimingOfIndex(int index)
{
    static constexpr uint16_t kTiming[] = {0x672F, 0x532F, 0x472F, 0x432F, 0x031C, 0x011C, 0x001C, 0x0014, 0x0014};
    return index >= 0 && index < 9 ? kTiming[index] : 0;
}

void ResetObjects(ObjectTable& table)
{
    table.highestObject = 0;
    std::memset(table.objects, 0, sizeof table.objects);
    std::memset(table.pending, 0, sizeof table.pending);
    table.globalMask = 0x7FF;
    table.diagMask = 0;
}

bool OpenReceiveObject(ObjectTable& table, int16_t* handle, uint16_t id, CAN_MSG_FIFO* fifo, uint8_t useObject0)
{
    *handle = 0;
    int index = -1;
    if (useObject0 != 0) {
        if (!InUse(table.objects[0])) index = 0;
    } else {
        for (int i = kFirstReceive; i <= kLastReceive && index < 0; ++i) {
            if (!InUse(table.objects[i])) index = i;
        }
        // When 1 to 14 are all taken, the caller gets false together with handle 15.
        if (index < 0) *handle = kLastReceive + 1;
    }
    if (index < 0) return false;
    CAN_OBJ& o = table.objects[index];
    o.fifo = fifo;
    o.flags = fifo ? kObjReceive | kObjFifo : kObjReceive;
    o.option = 0;
    o.id = id;
    table.pending[index] = 0;
    if (index > table.highestObject) ++table.highestObject;
    *handle = static_cast<int16_t>(index);
    return true;
}

void CloseObject(ObjectTable& table, int16_t handle)
{
    if (!ValidHandle(handle)) return;
    table.objects[handle] = CAN_OBJ{};
    table.pending[handle] = 0;
    // Steps down by one even if the next lower object is free; DispatchTarget skips free entries,
    // so a top that is too high does no harm.
    if (handle != 0 && handle == table.highestObject) --table.highestObject;
}

int DispatchTarget(const ObjectTable& table, uint16_t id)
{
    const int top = std::min<int>(table.highestObject, kObjects - 1);
    for (int i = top; i >= 1; --i) {
        const CAN_OBJ& o = table.objects[i];
        // A mask bit of 0 ignores that identifier bit: under mask 0x7F0, 0x123 and 0x12A differ by
        // 0x009 and still match.
        if (IsReceiver(o) && ((o.id ^ id) & table.globalMask) == 0) return i;
    }
    const CAN_OBJ& diag = table.objects[0];
    // With the mask 0 set by ResetObjects, an open object 0 takes every frame the others leave.
    if (IsReceiver(diag) && ((diag.id ^ id) & table.diagMask) == 0) return 0;
    return -1;
}

int DeliverFrame(ObjectTable& table, uint16_t id, uint8_t length, const uint8_t* data, FifoDelivery fifos)
{
    const int index = DispatchTarget(table, id);
    if (index < 0) return -1;
    CAN_OBJ& o = table.objects[index];
    CAN_MSG& box = table.mailboxes[index];
    auto assemble = [&] {
        box.length = length;
        box.reserved = 0;
        box.identifier = id;
        std::memcpy(box.data, data, std::min<size_t>(length, 8));
    };
    if (o.fifo) {
        if (fifos == FifoDelivery::Drop) return -1;
        if (FifoFull(o.fifo)) {
            // The new frame is dropped and the stored ones stay; state keeps the mark until the
            // FIFO is cleared or created anew.
            o.fifo->state = 1;
            return -1;
        }
        // The mailbox only builds the record here; pending stays unset, so the frame is announced
        // through the FIFO alone.
        assemble();
        FifoPush(o.fifo, &box);
        return index;
    }
    if (table.pending[index]) table.overrun = 1;
    assemble();
    table.pending[index] = 1;
    return index;
}

void ReadMailbox(ObjectTable& table, int16_t handle, uint8_t* data, uint8_t* length, uint16_t* id, uint16_t* flags)
{
    if (!ValidHandle(handle)) return;
    const CAN_MSG& box = table.mailboxes[handle];
    std::memcpy(data, box.data, sizeof box.data);
    *length = box.length;
    *id = box.identifier;
    *flags = 0;
    table.pending[handle] = 0;
}

bool TakeOverrun(ObjectTable& table)
{
    const bool was = table.overrun != 0;
    table.overrun = 0;
    return was;
}

}  // namespace canif
