#pragma once
// The one error display: from an ErrorInfo to a localised message box, or into a buffer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "texts/ErrorInfo.h"

extern ErrorInfo GlobalErrorInfo;
extern int32_t ErrorParamIndex;   // header parameter index 0..70 at fault, -1 none
extern int32_t ErrorEntryNumber;  // function index 0..511 at fault, -1 none

// Builds the message of `info`. With a destination (at least 256 units) the message is
// copied there and nothing is shown; without one it is shown in a modal box (through Prompts).
void ShowError(ErrorInfo info, char16_t* destination = nullptr);

// ShowError of a record built on the spot, without a destination.
void ShowErrorEx(int16_t code, int32_t kind, int16_t section, int16_t mode, int32_t parameter, int32_t extra);

// Text section names by the text section field of an ErrorInfo (0 has no file).
extern const std::array<std::u16string_view, 4> ErrorSections;
// DISK_TXT numbers of the header settings' names, by header parameter index 0..70. Bit 15 set:
// DISK_TXT 263 followed by the DISK_TXT text of the low 12 bits (the defaults of a new function).
extern const std::array<int16_t, 71> HeaderParamTextIds;
// DISK_TXT numbers of the function fields' names, by the field number 0..29 of a device error.
extern const std::array<int16_t, 30> FunctionFieldTextIds;

// The message that ShowError shows for `info` (at most 255 units), without showing it.
// A text that cannot be read, and an index from outside that lies beyond its table (the
// section field, ErrorParamIndex, the field number of a device error), give
// "Text not found, Fehlercode: <code>, FehlerTyp: <section>".
std::u16string BuildErrorMessage(const ErrorInfo& info);
