#pragma once
// Device messages and the request/answer transaction.
//
// A DeviceMessage is 63 bytes: [0] sequence number (the transport writes it), [1] start mark
// 0xBB, [2] command, [3] payload length, [4..62] payload. An answer echoes the command's low
// nibble in [2]; bit 7 marks an error answer ([4] code, [5] text section, [6] parameter unless
// [3] is 2), bit 6 an object without data.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "texts/ErrorInfo.h"

constexpr size_t kDeviceMessageSize = 63;
constexpr uint8_t kStartMark = 0xBB;
constexpr uint8_t kAnswerErrorBit = 0x80;
constexpr uint8_t kAnswerNoDataBit = 0x40;

struct DeviceMessage {
    uint8_t bytes[kDeviceMessageSize] = {};
    uint8_t& operator[](size_t i) { return bytes[i]; }
    const uint8_t& operator[](size_t i) const { return bytes[i]; }
    uint8_t* data() { return bytes; }
    const uint8_t* data() const { return bytes; }
};
static_assert(sizeof(DeviceMessage) == 63);

// A zero-filled request with start mark, command and payload length.
DeviceMessage MakeRequest(uint8_t command, uint8_t payloadLength);

// Deadlines: four slots on the millisecond tick.
constexpr int kTimeoutSlotCount = 4;
extern uint32_t TimeoutSlots[kTimeoutSlotCount];
void ArmTimeout(uint16_t slot, uint16_t milliseconds);
int TimeoutExpired(uint16_t slot);

// The millisecond tick (32-bit, wrapping). Tests inject their own clock; nullptr restores the
// system's monotonic clock.
uint32_t GetTickCount32();
void SetTickSource(std::function<uint32_t()> source);

// Byte count of the last fetched answer.
extern uint16_t AnswerLength;

// Settles what the main loop may still have in flight, a status answer or the acknowledge of a
// queued command (taken as the loop would take it); other answers are dropped. It waits no longer
// than the loop would: the ticks left of its countdown; not at all once the device is gone, nor
// for a status answer that the input slot may have lost to a late answer of another request.
// 0 when the time ran out (nothing counts as in flight afterwards, as when the device is gone).
int WaitPendingStatusAnswer();

// ERR_COMM code of an error answer that carries error code 0.
constexpr int32_t kErrDeviceErrorWithoutCode = 12;

// One transaction: settle what the main loop has in flight, send, then poll until the answer or
// the deadline.
int SendRequestTimed(DeviceMessage request, uint8_t* answer, uint16_t milliseconds, ErrorInfo* error);
int SendRequest(DeviceMessage request, uint8_t* answer, ErrorInfo* error);

// Real time a waiting transaction sleeps between looks at the input slot at most (it wakes at
// once when a report arrives).
constexpr int kTransactionWaitSliceMs = 2;
