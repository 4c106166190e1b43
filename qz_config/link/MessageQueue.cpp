#include "link/MessageQueue.h"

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
    MessageQueue.SentAwaitingAck = 0;
    if (k < 1) {
        MessageQueue.Count = 0;
        return;
    }
    if (k > kMessageQueueSlots) k = kMessageQueueSlots;
    for (int i = 0; i < k; ++i) MessageQueue.Slots[k - 1 - i] = messages[i];
    MessageQueue.Count = k;
}

void NoteOldestSent() { MessageQueue.SentAwaitingAck = MessageQueue.Count > 0 ? 1 : 0; }

void RemoveAcknowledgedEntry()
{
    if (MessageQueue.SentAwaitingAck && MessageQueue.Count > 0) --MessageQueue.Count;
    MessageQueue.SentAwaitingAck = 0;
}
