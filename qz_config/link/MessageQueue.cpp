#include "link/MessageQueue.h"

#include <algorithm>
#include <cstdio>

TMessageQueue MessageQueue;
std::function<void(const std::string&)> LinkDebugOutput;

namespace {
constexpr uint8_t kStepStop = 5;
}

void QueueMessage(const DeviceMessage& message)
{
    if (LinkDebugOutput) {
        char line[64];
        std::snprintf(line, sizeof line, "* Cmd: %d MsgCnt: %d", int(message[4]), int(MessageQueue.Count));
        LinkDebugOutput(line);
    }
    if (MessageQueue.Count <= 0) {
        MessageQueue.Slots[0] = message;
        MessageQueue.Count = 1;
        MessageQueue.SentAwaitingAck = 0;
    } else if (MessageQueue.Count >= kMessageQueueSlots) {
        MessageQueue.Slots[0] = message;
        MessageQueue.Slots[0][4] = kStepStop;
        MessageQueue.Count = 1;
        MessageQueue.SentAwaitingAck = 0;
    } else {
        for (int k = MessageQueue.Count - 1; k >= 0; --k) MessageQueue.Slots[k + 1] = MessageQueue.Slots[k];
        MessageQueue.Slots[0] = message;
        ++MessageQueue.Count;
    }
}

void ReplaceQueuedMessages(const DeviceMessage* messages, int k)
{
    // A queued step stop survives the replacement and goes out first: the step before it may
    // have reached the device, and nothing else would end it. Queued step starts are dropped.
    bool stopQueued = false;
    DeviceMessage stop;
    for (int i = 0; i < MessageQueue.Count && !stopQueued; ++i) {
        if (MessageQueue.Slots[i][4] == kStepStop) {
            stop = MessageQueue.Slots[i];
            stopQueued = true;
        }
    }
    MessageQueue.SentAwaitingAck = 0;
    MessageQueue.Count = 0;
    if (stopQueued) {
        MessageQueue.Slots[0] = stop;
        MessageQueue.Count = 1;
    }
    // The new messages behind it, messages[0] to be sent first (the oldest slot, Count - 1).
    k = std::clamp(k, 0, kMessageQueueSlots - MessageQueue.Count);
    for (int i = MessageQueue.Count - 1; i >= 0; --i) MessageQueue.Slots[i + k] = MessageQueue.Slots[i];
    for (int i = 0; i < k; ++i) MessageQueue.Slots[k - 1 - i] = messages[i];
    MessageQueue.Count += k;
}

void NoteOldestSent() { MessageQueue.SentAwaitingAck = MessageQueue.Count > 0 ? 1 : 0; }

void RemoveAcknowledgedEntry()
{
    if (MessageQueue.SentAwaitingAck && MessageQueue.Count > 0) --MessageQueue.Count;
    MessageQueue.SentAwaitingAck = 0;
}
