#pragma once
// The one error display: from an ErrorInfo to a localised message box, or into a buffer.
#include <cstdint>
#include "texts/ErrorInfo.h"

extern ErrorInfo GlobalErrorInfo;
extern int32_t ErrorParamIndex;   // header parameter index 0..70 at fault, -1 none
extern int32_t ErrorEntryNumber;  // function index 0..511 at fault, -1 none

// Builds the message of `info`. With a destination (at least 256 units) the message is
// copied there and nothing is shown; without one it is shown in a modal box (through Prompts).
void ShowError(ErrorInfo info, char16_t* destination = nullptr);

// ShowError of a record built on the spot, without a destination.
void ShowErrorEx(int16_t code, int32_t kind, int16_t section, int16_t mode, int32_t parameter, int32_t extra);
