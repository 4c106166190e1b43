/*
 * Fetches the device's error entries one request at a time into a global buffer and turns an entry
 * into the cell texts of a grid row. The raw bytes are kept as received and decoded only when an
 * accessor is called. Reading must come first, and Count then tells how many entries belong to
 * that read.
 */
#include "manual/ErrorBuffer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "link/DeviceMessage.h"
#include "manual/LeFields.h"
#include "texts/Conversions.h"
#include "texts/ShowError.h"

TErrorBuffer ErrorBuffer;
int32_t PowerOnRows = 0;
std::function<void(int)> ErrorBufferSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

namespace {

constexpr uint8_t kErrorBufferSub = 0x18;
// The device's answer past the last entry: its error 30 in its own text section.
constexpr int16_t kEndOfBufferCode = 30;

std::u16string Ascii(const char* text) { return Utf8ToUtf16(text); }

// "%.2f" of hundredths with "." whatever the locale.
std::u16string Hundredths(int32_t v)
{
    // Widened before the sign is dropped, since the lowest int32 has no positive counterpart. The
    // sign is printed apart because -5 / 100 is 0 and would lose it; this way -5 gives "-0.05".
    const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", v < 0 ? "-" : "", (long long)(a / 100), (long long)(a % 100));
    return Ascii(text);
}

}  // namespace

int32_t ErrorBufferEntry::Number() const { return int32_t(LeGet32(Bytes)); }
// The low half comes first. Both halves are widened before the shift, which would otherwise be
// undefined on 32 bits.
uint64_t ErrorBufferEntry::TimeMs() const { return uint64_t(LeGet32(Bytes + 4)) | uint64_t(LeGet32(Bytes + 8)) << 32; }
uint32_t ErrorBufferEntry::CodeWord() const { return LeGet32(Bytes + 14); }
int32_t ErrorBufferEntry::FirstValue() const { return int32_t(LeGet32(Bytes + 18)); }
int32_t ErrorBufferEntry::SecondValue() const { return int32_t(LeGet32(Bytes + 22)); }
int32_t ErrorBufferEntry::ThirdValue() const { return int32_t(LeGet32(Bytes + 26)); }
uint16_t ErrorBufferEntry::FlagBits() const { return LeGet16(Bytes + 30); }
uint16_t ErrorBufferEntry::CodeExtra() const { return LeGet16(Bytes + 32); }
uint16_t ErrorBufferEntry::FunctionNumber() const { return LeGet16(Bytes + 34); }

bool ReadErrorBuffer(ErrorInfo& error)
{
    error = ErrorInfo{};
    // On this path the buffer and its count keep what an earlier read left there.
    if (!WaitPendingStatusAnswer()) {
        error.code = 4;
        error.kind = KIND_ERROR;
        error.section = ERR_HOST;
        error.mode = 0;
    } else {
        int read = 0;
        for (int n = 0; n < kErrorBufferEntries; ++n) {
            DeviceMessage request = MakeRequest(0x2A, 2);
            request[4] = kErrorBufferSub;
            request[5] = uint8_t(n);
            uint8_t answer[64] = {};
            // The end of the buffer also arrives here as a failed request, and is told apart from
            // real failures after the loop. A full buffer ends the loop by its index instead.
            if (!SendRequest(request, answer, &error)) break;
            // The answer must repeat the sub-command; otherwise its bytes are not taken as an
            // entry and the read stops with error 7.
            if (answer[4] != kErrorBufferSub) {
                error = ErrorInfo{};
                error.code = 7;
                error.kind = KIND_ERROR;
                error.section = ERR_HOST;
                error.mode = 0;
                break;
            }
            // The entry starts at byte 7, so its 56 bytes end at byte 62, inside the 64-byte
            // answer.
            std::memcpy(ErrorBuffer.Entries[n].Bytes, answer + 7, ErrorBufferEntry::kSize);
            read = n + 1;
        }
        // Has to come before the display and the return value, or each normal end would count as a
        // failure. The section is compared too, because code 30 elsewhere is a real error.
        if (error.code == kEndOfBufferCode && error.section == 3) error.code = 0;
        // Entries from this index on may still hold data of an earlier, longer read.
        ErrorBuffer.Count = uint16_t(read);
        if (error.code != 0) ShowError(error);
    }
    ErrorBufferSleep(300);
    return error.code == 0;
}

std::u16string FormatErrorTime(uint64_t timeMs)
{
    // Without the mask the power-on mark would turn into an enormous number of days. For example,
    // 90061001 ms gives "(01) 01:01:01.001".
    uint64_t t = timeMs & ~(uint64_t(1) << 63);
    const unsigned ms = unsigned(t % 1000);
    t /= 1000;
    const unsigned s = unsigned(t % 60);
    t /= 60;
    const unsigned m = unsigned(t % 60);
    t /= 60;
    const unsigned h = unsigned(t % 24);
    t /= 24;
    char text[48];
    // The day number is cut to 16 bits, so it starts again at 0 after 65535.
    std::snprintf(text, sizeof text, "(%02u) %02u:%02u:%02u.%03u", unsigned(uint16_t(t)), h, m, s, ms);
    return Ascii(text);
}

std::u16string ErrorSourceName(uint8_t source)
{
    static const char* const names[] = {"QZR", "Inputs", "PB Local",  "PB Table", "PB 9",
                                        "USB", "Auto",   "Next Func", "DN Local", "DN Table"};
    // Codes past the table are shown in hex: 10 gives "0Ah".
    if (source < 10) return Ascii(names[source]);
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", unsigned(source));
    return Ascii(text);
}

std::array<std::u16string, kErrorBufferColumns> ErrorEntryCells(const ErrorBufferEntry& e)
{
    // Cell 0 stays empty; the texts begin at column 1.
    std::array<std::u16string, kErrorBufferColumns> cells;
    char text[64];
    std::snprintf(text, sizeof text, "%d", int(e.Number()));
    cells[1] = Ascii(text);
    cells[2] = FormatErrorTime(e.TimeMs());
    cells[3] = ErrorSourceName(e.Source());
    // 0xFFFF means that the entry has no function number.
    if (e.FunctionNumber() == 0xFFFF)
        cells[4] = u"---";
    else {
        std::snprintf(text, sizeof text, "%03d", int(e.FunctionNumber()));
        cells[4] = Ascii(text);
    }
    cells[5] = Hundredths(e.FirstValue());
    cells[6] = Hundredths(e.SecondValue());
    cells[7] = Hundredths(e.ThirdValue());
    std::u16string flags;
    // Highest bit first, with a dash between the bytes: 0x8001 gives "10000000-00000001".
    for (int bit = 15; bit >= 0; --bit) {
        flags += (e.FlagBits() >> bit) & 1 ? u'1' : u'0';
        if (bit == 8) flags += u'-';
    }
    cells[8] = flags;
    // Decimal code byte, then the code word and the extra word in hex: 5, 0x1234 and 0xA give
    // "005-00001234-000A".
    std::snprintf(text, sizeof text, "%03d-%08lX-%04X", int(e.CodeByte()), (unsigned long)e.CodeWord(),
                  unsigned(e.CodeExtra()));
    cells[9] = Ascii(text);
    const uint8_t* d = e.Data();
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", d[0], d[1], d[2], d[3], d[4], d[5],
                  d[6], d[7]);
    cells[10] = Ascii(text);
    return cells;
}
