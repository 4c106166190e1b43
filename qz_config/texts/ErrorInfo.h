#pragma once
// The one error record of QZ_Config: every operation that can fail fills one,
// and ShowError turns it into a localised message.
#include <cstdint>

// Text sections of an ErrorInfo.
enum : int16_t {
    SECTION_NONE = 0,
    ERR_HOST = 1,  // errors of the program, its files and its checks
    ERR_COMM = 2,  // communication errors
    ERR_QZR = 3,   // errors that the device reports
};

// Kinds of an ErrorInfo.
enum : int32_t {
    KIND_WARNING = 1,
    KIND_ERROR = 2,
};

#pragma pack(push, 1)
struct ErrorInfo {
    int32_t code = 0;       // number within its text section; 0 = no error
    int32_t kind = 0;       // 1 warning, anything else error
    int16_t section = 0;    // SECTION_NONE, ERR_HOST, ERR_COMM, ERR_QZR
    int16_t mode = 0;       // how the parameter enters the message: 0 none, 1 once, 2 twice
    int32_t parameter = 0;  // number for the message, or field selector of named-parameter codes
    int32_t extra = 0;      // carried along, never read
};
#pragma pack(pop)
static_assert(sizeof(ErrorInfo) == 20);

inline void SetError(ErrorInfo* info, int32_t code, int32_t kind, int16_t section, int16_t mode = 0,
                     int32_t parameter = 0)
{
    if (info) *info = ErrorInfo{code, kind, section, mode, parameter, 0};
}
