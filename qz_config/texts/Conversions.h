#pragma once
// Conversions between values in hundredths or tenths, doubles and texts, and small text helpers.
#include <cstdint>
#include <cstdio>
#include <string>

// The decimal separator that values shown to the user carry. Set from the locale at start.
extern char16_t DecimalSeparator;

double HundredthsToDouble(int32_t v);
double TenthsToDouble(int32_t v);
int32_t DoubleToHundredths(double x);  // rounded to the nearest hundredth, halves away from zero
int32_t TextToHundredths(std::u16string_view text);
const char16_t* FormatHundredths(int32_t v);  // pointer into the shared FormatBuffer
const char16_t* FormatTenths(int32_t v);      // pointer into the shared FormatBuffer
void BitsToText(uint16_t bits, std::u16string& text, uint16_t count, int lowestFirst);
int32_t GetFileLength(std::FILE* file);

// Windows-1252 conversions: at most dstSize units written, always terminated
// (characters that code page lacks become "?"). Result: units written without the terminator.
int WideToAnsi(char* dst, size_t dstSize, std::u16string_view src);
int AnsiToWide(char16_t* dst, size_t dstSize, std::string_view src);
std::string WideToAnsi(std::u16string_view src);
std::u16string AnsiToWide(std::string_view src);

// UTF-8 <-> UTF-16 for paths and program texts.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// Always 2 on Linux: the newer-generation behaviour applies.
int GetWindowsNtVersion();
