#include "link/DeviceMessage.h"

#include <chrono>
#include <cstring>

#include "link/C_thrrcv.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MainLoopStep.h"
#include "link/MessageQueue.h"

uint32_t TimeoutSlots[kTimeoutSlotCount] = {};
uint16_t AnswerLength = 0;

namespace {

std::function<uint32_t()> TickSource;

}  // namespace

DeviceMessage MakeRequest(uint8_t command, uint8_t payloadLength)
{
    DeviceMessage m;
    m[1] = kStartMark;
    m[2] = command;
    m[3] = payloadLength;
    return m;
}

uint32_t GetTickCount32()
{
    if (TickSource) return TickSource();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickSource(std::function<uint32_t()> source) { TickSource = std::move(source); }

void ArmTimeout(uint16_t slot, uint16_t milliseconds)
{
    if (slot >= kTimeoutSlotCount) return;
    TimeoutSlots[slot] = GetTickCount32() + milliseconds;
}

int TimeoutExpired(uint16_t slot)
{
    if (slot >= kTimeoutSlotCount) return 1;
    // Signed difference: right across the wrap of the 32-bit tick.
    return int32_t(GetTickCount32() - TimeoutSlots[slot]) > 0 ? 1 : 0;
}

int WaitPendingStatusAnswer()
{
    if (LinkState.StatusAnswerPending == 0 && LinkState.AckPending == 0) return 1;
    // No longer than the main loop itself would wait for the answer: the ticks left of its count.
    ArmTimeout(0, uint16_t(LinkState.AnswerCountdown * kMainLoopTickMs));
    const uint32_t losses = HidLossCount.load();
    uint8_t answer[kDeviceMessageSize];
    bool expired = false, gone = false;
    for (;;) {
        int error = 0;
        const bool polled = UsbPoll(&error) != 0;
        if (polled && error == HID_ERR_NOT_CONNECTED) {
            gone = true;
        } else if (polled && error == 0) {
            std::memset(answer, 0, sizeof answer);
            if (UsbFetch(answer, &AnswerLength, &error)) {
                LinkState.AnswerCountdown = kAnswerTicks;  // the device answers: the loop counts from here
                const uint8_t type = answer[2] & 0x0F;
                if (type == 0x1) {
                    LinkState.StatusAnswerPending = 0;
                } else if (type == 0x2 && LinkState.AckPending) {
                    // The acknowledge of the main loop's command, taken as the loop would; an
                    // error answer is kept for the loop to show.
                    if (answer[2] & kAnswerErrorBit) {
                        std::memcpy(LinkState.SettledError, answer, sizeof LinkState.SettledError);
                        LinkState.SettledErrorWaiting = 1;
                    }
                    TakeAcknowledge();
                } else if (LinkState.StatusAnswerPending && HidReportsReplaced.load() != LinkState.ReplacedAtSend) {
                    // A late answer of another request, and the input slot has lost a report since
                    // the status request went out: that may have been its answer.
                    LinkState.StatusAnswerPending = 0;
                }
            }
        }
        // A device that is gone (or was, meanwhile) sends nothing of what was in flight.
        gone = gone || !HidConnected || HidLossCount.load() != losses;
        expired = TimeoutExpired(0) != 0;
        if ((LinkState.StatusAnswerPending == 0 && LinkState.AckPending == 0) || expired || gone) break;
        HidWaitForActivity(kTransactionWaitSliceMs);
    }
    if (expired || gone) {
        // No answer in time, or the device gone: nothing is in flight any more. A command without
        // its acknowledge is not sent again, as when the loop itself gives up on it; a step or its
        // stop may then not have reached the device, which is owed a stop as when the loop loses it.
        if (LinkState.AckPending) OweStepStop();
        LinkState.StatusAnswerPending = 0;
        if (LinkState.AckPending && !LinkState.NoAckSent) RemoveAcknowledgedEntry();
        LinkState.AckPending = 0;
    }
    // A device that is gone fails the transaction at its send, with its own error.
    return expired && !gone ? 0 : 1;
}

int SendRequestTimed(DeviceMessage request, uint8_t* answer, uint16_t milliseconds, ErrorInfo* error)
{
    // What the main loop has in flight is settled first, so that its answer is not taken for
    // this request's.
    if (!WaitPendingStatusAnswer()) {
        error->code = 11;
        error->kind = KIND_ERROR;
        error->section = ERR_COMM;
        error->mode = 0;
        return 0;
    }
    if (!UsbSend(request.data(), kDeviceMessageSize, &error->code)) {
        error->kind = KIND_ERROR;
        error->section = ERR_COMM;
        error->mode = 0;
        return 0;
    }
    ArmTimeout(0, milliseconds);
    for (;;) {
        bool outcome = false;
        if (UsbPoll(&error->code)) {
            outcome = true;
            if (error->code != 0) {  // a receive error
                error->kind = KIND_ERROR;
                error->section = ERR_COMM;
                error->mode = 0;
            } else if (!UsbFetch(answer, &AnswerLength, &error->code)) {
                error->kind = KIND_ERROR;
                error->section = ERR_COMM;
                error->mode = 0;
            } else {
                // The device answers: the main loop counts its ticks without an answer from here.
                LinkState.AnswerCountdown = kAnswerTicks;
                if ((answer[2] & 0x0F) != (request[2] & 0x0F)) {
                    error->code = 7;  // an answer to another command
                    error->kind = KIND_ERROR;
                    error->section = ERR_HOST;
                    error->mode = 0;
                } else if (answer[2] & kAnswerErrorBit) {
                    error->code = answer[4];
                    error->kind = KIND_ERROR;
                    error->section = int16_t(answer[5]);
                    error->mode = 1;
                    error->parameter = answer[3] == 2 ? 0 : answer[6];
                    // An error answer is a failure even when the device sends code 0: it is then
                    // reported as a device error without a number.
                    if (error->code == 0) {
                        error->code = kErrDeviceErrorWithoutCode;
                        error->section = ERR_COMM;
                        error->mode = 0;
                    }
                }
            }
        }
        const bool expired = TimeoutExpired(0) != 0;
        if (expired) {
            error->code = 11;
            error->kind = KIND_ERROR;
            error->section = ERR_COMM;
            error->mode = 0;
            return 0;
        }
        if (outcome) break;
        HidWaitForActivity(kTransactionWaitSliceMs);
    }
    return error->code == 0 ? 1 : 0;
}

int SendRequest(DeviceMessage request, uint8_t* answer, ErrorInfo* error)
{
    return SendRequestTimed(request, answer, 10000, error);
}
