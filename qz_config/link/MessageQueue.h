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
};
extern TMessageQueue MessageQueue;

// Adds a message as the newest entry; a fifth message turns the queue into one step stop.
void QueueMessage(const DeviceMessage& message);

// Replaces whatever is pending by k messages (1 to 4), messages[0] being sent first.
void ReplaceQueuedMessages(const DeviceMessage* messages, int k);

// Debug lines of the link ("* Cmd: %d MsgCnt: %d"); nothing is written unless a sink is set.
extern std::function<void(const std::string&)> LinkDebugOutput;
