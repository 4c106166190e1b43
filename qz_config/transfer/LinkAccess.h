#pragma once
// What the configuration transfer uses of its neighbours: the device link, the configuration
// image and its checks, the texts and the error display, and the main window's flags.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "config/ConfigImage.h"
#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ImageChecks.h"
#include "texts/DatenPfad.h"
#include "texts/ErrorInfo.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "transfer/Transfer.h"

constexpr size_t DEVICE_MESSAGE_BYTES = 63;
constexpr size_t ANSWER_BUFFER_BYTES = 64;

// One transaction with a request built in a zero-filled buffer; the answer buffer (64 bytes)
// is cleared first, so that no byte of an earlier answer is ever taken for this one.
inline int Transact(const uint8_t* request, uint8_t* answer, ErrorInfo* err, uint16_t milliseconds = 10000)
{
    DeviceMessage message;
    std::copy(request, request + kDeviceMessageSize, message.bytes);
    std::fill(answer, answer + ANSWER_BUFFER_BYTES, 0);
    return SendRequestTimed(message, answer, milliseconds, err);
}

// A factory-defaults command was sent and the device has not been offline twice since.
inline bool FactoryResetPending() { return MainFlags.FactoryResetCountdown != 0; }

// Replaces whatever the main loop still has queued by this one message.
inline void ReplaceQueueWith(const uint8_t* message)
{
    DeviceMessage m;
    std::copy(message, message + kDeviceMessageSize, m.bytes);
    ReplaceQueuedMessages(&m, 1);
}

// Sets code, kind, text section and mode; the parameter and the extra field keep their values.
inline void SetErrorFields(ErrorInfo* err, int32_t code, int32_t kind, int16_t section, int16_t mode)
{
    err->code = code;
    err->kind = kind;
    err->section = section;
    err->mode = mode;
}

// The device holds data that this program cannot take over completely: no file can be
// chosen as the target of the configuration until the user opens another one.
inline void MarkNewerData() { SaveToFileBarred = 1; }

// Reads the device's parameter version into DeviceParamVersion (a device reporting 41 header
// settings is taken as one with 43; an unreadable version is DefaultParamVersion, and that
// failure is not an error) and compares it with the program's.
void ReadParameterVersion(ErrorInfo* err);

// Shows the failed save of a configuration file, naming the file.
void ShowFileSaveError(const std::string& path);
