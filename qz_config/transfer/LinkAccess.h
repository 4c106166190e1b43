#pragma once
// What the configuration transfer uses of its neighbours: the device link, the configuration
// image and its checks, the texts and the error display, and the main window's flags.
#include <cstdint>
#include <functional>
#include <string>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "config/FunctionRows.h"
#include "config/ImageChecks.h"
#include "texts/DatenPfad.h"
#include "texts/ErrorInfo.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"

constexpr size_t DEVICE_MESSAGE_BYTES = 63;
constexpr size_t ANSWER_BUFFER_BYTES = 64;
constexpr uint32_t DefaultParamVersion = 0x2A2F3424;

// 1 while a long operation shows its progress window; the settings dialog's activation
// skips its reloading steps meanwhile.
extern int LongOperationActive;
// 2: the settings dialog asks for a device reset after the next successful download;
// 1: a reset is queued and the wait window waits for the device; 0: nothing.
extern uint16_t SaveResetState;

// The modal window that asks the user to wait until the device answers again after a
// reset; the main loop closes it. Installed by the main window; without one, nothing waits.
using DeviceWaitWindow = std::function<void(const std::u16string& text)>;
DeviceWaitWindow SetDeviceWaitWindow(DeviceWaitWindow window);
void ShowWaitForDevice(const std::u16string& text);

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

// Shows the failed save of a configuration file, naming the file.
void ShowFileSaveError(const std::string& path);
