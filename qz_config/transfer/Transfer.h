#pragma once
// Configuration transfer between the program and the connected device (or a configuration
// file), on the GUI thread, through synchronous transactions of the device link.
#include <cstdint>
#include <functional>
#include <string>

#include "config/ConfigImage.h"
#include "texts/ErrorInfo.h"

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

// The function record in its wire form and back, under the family in force (FamilyFlag10).
void PackFunctionRecord(const FunctionRecord& record, uint8_t* packed);
void UnpackFunctionRecord(const uint8_t* packed, FunctionRecord* record);

// The header parameter table on a ConfigHeader, under the family in force.
void StoreHeaderParam(int16_t index, int32_t value, ConfigHeader* header);
int32_t ComposeHeaderParam(int16_t index, const ConfigHeader& header);

// Fills `message` (63 bytes) as a direct function command with `subCommand` and function
// `functionNumber` of CurrentImage, copied at the moment of the call. [0], [5..6], [19] and
// [59..62] are left for the caller and the transport.
void BuildFunctionCommand(int32_t functionNumber, uint8_t subCommand, uint8_t* message);

// Fills `message` (63 bytes) as a start command around the default function that the header
// of CurrentImage describes: [1..4] = 0xBB, 0x02, 55, 1 and the packed default function at
// [7..58]. The senders set [4] and [5..6] themselves.
void BuildManualCommand(uint8_t* message);

// Who queues a direct function command: manual mode puts the function's number into the
// message, the settings dialog 0xFFFF and marks a start of the cluster at function 0.
enum class FunctionCommandSender { SettingsDialog, ManualMode };

// Queues the start (MCMD_START) or teach (MCMD_TEACH) of function `functionNumber` of
// CurrentImage in place of anything still queued: one message, or three for a cluster member at
// position 0 or 3 (the chosen function, then base + 1, then base + 2). Returns the count.
int QueueFunctionCommand(int32_t functionNumber, uint8_t subCommand, FunctionCommandSender sender);

// Queues the stop command (MCMD_STOP, no function number, the default function of CurrentImage's
// header) in place of anything still queued. The Stop buttons of manual mode, the settings
// dialog and the function editor all send it.
void QueueStopCommand();

// Reads the whole configuration of the connected device into CurrentImage. Shows its own
// error and returns 0 on failure; 1 on success, with FunctionRows rebuilt and SavedImage
// equal to CurrentImage.
int UploadConfiguration(ErrorInfo* err);

// Saves CurrentImage to the current data source: into the device (only the functions that
// differ from SavedImage unless `allFunctions`; no function with `headerOnly`) or into the
// configuration file. 1 on success (a kept refusal of a header value counts as success).
int SaveConfiguration(int allFunctions, int headerOnly, ErrorInfo* err);

// The vertical distance of CurrentImage; with `readFlag` it first reads the three reference
// geometry settings back from the device. 0 after a failure (the code in `err`), which it
// has shown.
int32_t ReadSetupGeometry(ErrorInfo* err, int readFlag);

// Writes the configuration file of `image` to `path` in its file form, through a temporary
// file renamed over the target. True on success.
bool WriteConfigFile(const std::string& path, const ConfigImage& image);
