#pragma once
// The device's error buffer: up to 32 entries of 56 bytes, read one by one (command 0x2A,
// sub-command 0x18, index n) until the device answers the end of the buffer (error 30 of its
// own section); and the texts of the grid that shows them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "texts/ErrorInfo.h"

struct ErrorBufferEntry {
    static constexpr size_t kSize = 56;
    uint8_t Bytes[kSize] = {};

    int32_t Number() const;
    uint64_t TimeMs() const;  // bit 63: the power-on mark
    bool PowerOn() const { return (TimeMs() >> 63) != 0; }
    uint8_t CodeByte() const { return Bytes[12]; }
    uint8_t Source() const { return Bytes[13]; }
    uint32_t CodeWord() const;
    int32_t FirstValue() const;
    int32_t SecondValue() const;
    int32_t ThirdValue() const;
    uint16_t FlagBits() const;
    uint16_t CodeExtra() const;
    uint16_t FunctionNumber() const;
    const uint8_t* Data() const { return Bytes + 36; }
};
static_assert(sizeof(ErrorBufferEntry) == ErrorBufferEntry::kSize);

constexpr int kErrorBufferEntries = 32;
constexpr int kErrorBufferColumns = 11;

struct TErrorBuffer {
    uint16_t Count = 0;
    std::array<ErrorBufferEntry, kErrorBufferEntries> Entries{};
};
extern TErrorBuffer ErrorBuffer;
// The "PowerOn" rows the last fill of the grid inserted.
extern int32_t PowerOnRows;

// The pause after each read (300 ms); tests put their own in.
extern std::function<void(int milliseconds)> ErrorBufferSleep;

// Reads the device's buffer into ErrorBuffer (the count: the entries read, also up to a
// failure). A failure is shown (ShowError) unless the status answer never came; true when
// the read ended without error.
bool ReadErrorBuffer(ErrorInfo& error);

// The texts of columns 1 to 10 of an entry's row ("%d" number, time, source, function,
// three values, flags, code, data); the time without the power-on mark.
std::array<std::u16string, kErrorBufferColumns> ErrorEntryCells(const ErrorBufferEntry& entry);
// "(%02u) %02u:%02u:%02u.%03u" of a time in milliseconds (bit 63 ignored).
std::u16string FormatErrorTime(uint64_t timeMs);
// The name of a source code: the table's name, or "%02Xh".
std::u16string ErrorSourceName(uint8_t source);
