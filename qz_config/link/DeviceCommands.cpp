/*
 * Turns parameter, memory and block accesses into request messages, sends them through SendRequest
 * or SendRequestTimed and copies the data out of the answers. The payload starts at byte 4 of a
 * message, and ids and addresses go low byte first. Memory transfers are cut into pieces, with the
 * window's timer off meanwhile and its messages processed after each piece.
 */
#include "link/DeviceCommands.h"

#include <algorithm>
#include <cstring>

#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"

namespace {

void SetTimer1(bool on)
{
    if (MainWindowHooks.SetTimer1Enabled) MainWindowHooks.SetTimer1Enabled(on);
}

void ProcessMessages()
{
    if (MainWindowHooks.ProcessMessages) MainWindowHooks.ProcessMessages();
}

void HostError(ErrorInfo* error, int32_t code)
{
    error->code = code;
    error->kind = KIND_ERROR;
    error->section = ERR_HOST;
    error->mode = 0;
}

// One block read (0x2A), copying `size` bytes from answer byte `from`.
int ReadBlock(uint8_t block, uint8_t* destination, size_t from, size_t size, ErrorInfo* error)
{
    error->code = 0;
    DeviceMessage request = MakeRequest(0x2A, 1);
    request[4] = block;
    uint8_t answer[kDeviceMessageSize] = {};
    if (!SendRequest(request, answer, error)) return 0;
    // The copy comes only after a good answer, so on failure the destination keeps its old
    // content.
    std::memcpy(destination, answer + from, size);
    return 1;
}

}  // namespace

int ReadDeviceParameter(uint16_t id, uint8_t count, void* destination, ErrorInfo* error)
{
    if (count > kMaxParameterBytes) {  // more than an answer holds
        HostError(error, 7);
        return 0;
    }
    DeviceMessage request = MakeRequest(0x23, 2);
    request[4] = uint8_t(id);
    request[5] = uint8_t(id >> 8);
    uint8_t answer[kDeviceMessageSize] = {};
    if (!SendRequest(request, answer, error)) return 0;
    // The answer must repeat the id in bytes 4 and 5: for id 300 these are 0x2C and 0x01. Anything
    // else is refused with code 7 before data is copied.
    if (uint16_t(answer[4] | (answer[5] << 8)) != id) {
        HostError(error, 7);
    } else if (answer[2] & kAnswerErrorBit) {
        error->code = answer[4];
        error->kind = KIND_ERROR;
        error->section = ERR_QZR;
        error->mode = 0;
    } else {
        std::memcpy(destination, answer + 6, count);
    }
    return error->code == 0 ? 1 : 0;
}

int WriteDeviceParameter(uint16_t id, uint8_t count, const void* source, ErrorInfo* error)
{
    if (count > kMaxParameterBytes) {
        HostError(error, 7);
        return 0;
    }
    DeviceMessage request = MakeRequest(0x03, uint8_t(count + 2));
    request[4] = uint8_t(id);
    request[5] = uint8_t(id >> 8);
    if (count) std::memcpy(request.data() + 6, source, count);
    uint8_t answer[kDeviceMessageSize] = {};
    // A write may take up to 60 seconds to be answered, against the 10 that SendRequest allows.
    if (!SendRequestTimed(request, answer, 60000, error)) {
        // SendRequestTimed sets mode 1 for an error answer of the device; that is reset here,
        // while its code and section stay.
        error->mode = 0;
    } else if (answer[2] & kAnswerErrorBit) {
        error->code = answer[4];
        error->kind = KIND_ERROR;
        error->section = ERR_QZR;
        error->mode = 0;
    }
    return error->code == 0 ? 1 : 0;
}

namespace {

// The piece loop of both memory routines.
int TransferMemory(bool write, uint8_t area, uint8_t* data, uint32_t address, uint32_t count, ErrorInfo* error)
{
    WaitPendingStatusAnswer();
    SetTimer1(false);
    uint32_t remaining = count;
    error->code = 0;
    do {
        // With 120 bytes to go the pieces are 49, 49 and 22. A count of 0 still sends one request
        // with length 0, since the loop tests at its end.
        const uint32_t piece = std::min(remaining, kMemoryPieceSize);
        DeviceMessage request = MakeRequest(write ? 0x05 : 0x25, write ? 59 : 6);
        request[4] = area;
        for (int k = 0; k < 4; ++k) request[5 + k] = uint8_t(address >> (8 * k));
        request[9] = uint8_t(piece);
        if (write && piece) std::memcpy(request.data() + 10, data, piece);
        uint8_t answer[kDeviceMessageSize] = {};
        if (SendRequest(request, answer, error)) {
            if (!write && piece) std::memcpy(data, answer + 10, piece);
            // Position and rest move on only after a good answer; pieces transferred before a
            // failure are not undone.
            data += piece;
            address += piece;
            remaining -= piece;
        }
        ProcessMessages();
    } while (remaining > 0 && error->code == 0);
    SetTimer1(true);
    return remaining == 0 ? 1 : 0;
}

}  // namespace

int ReadDeviceMemory(uint8_t area, void* destination, uint32_t address, uint32_t count, ErrorInfo* error)
{
    return TransferMemory(false, area, static_cast<uint8_t*>(destination), address, count, error);
}

int WriteDeviceMemory(uint8_t area, const void* source, uint32_t address, uint32_t count, ErrorInfo* error)
{
    // The write loop only reads from the source.
    return TransferMemory(true, area, static_cast<uint8_t*>(const_cast<void*>(source)), address, count, error);
}

int ReadProfibusBlock(uint8_t destination[18], ErrorInfo* error) { return ReadBlock(7, destination, 5, 18, error); }

int ReadInfoBlock(uint8_t blockNumber, uint8_t destination[59], ErrorInfo* error)
{
    // Copies from byte 4, one earlier than the two other block reads, and so up to byte 62.
    return ReadBlock(blockNumber, destination, 4, 59, error);
}

int ReadFieldbusStatus(uint8_t destination[58], ErrorInfo* error) { return ReadBlock(20, destination, 5, 58, error); }
