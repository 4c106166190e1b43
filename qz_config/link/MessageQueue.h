#pragma once
// The queue of short commands that the main loop sends, one a tick: slot 0 holds the newest
// message, slot Count - 1 the oldest, which goes next.
#include <cstdint>
#include <functional>
#include <string>

#include "link/DeviceMessage.h"

constexpr int kMessageQueueSlots = 4;

struct TMessageQueue {
    DeviceMessage Slots[kMessageQueueSlots];
    int32_t Count = 0;
    // 1 while the oldest entry has been sent and waits for its acknowledge; a replacement of
    // the queue drops that entry, and its acknowledge then removes nothing.
    int32_t SentAwaitingAck = 0;
};
extern TMessageQueue MessageQueue;

// Adds a message as the newest entry; a fifth message turns the queue into one step stop.
void QueueMessage(const DeviceMessage& message);

// Replaces whatever is pending by k messages (1 to 4), messages[0] being sent first. An entry
// already sent and still waiting for its acknowledge goes too: the acknowledge leaves the new
// messages queued. A queued step stop stays, ahead of the new messages (then at most three).
void ReplaceQueuedMessages(const DeviceMessage* messages, int k);

// The main loop sent the oldest entry and waits for its acknowledge.
void NoteOldestSent();
// An acknowledge arrived: removes only the entry it answers, when that is still queued.
void RemoveAcknowledgedEntry();

// Debug lines of the link ("* Cmd: %d MsgCnt: %d"); nothing is written unless a sink is set.
extern std::function<void(const std::string&)> LinkDebugOutput;
