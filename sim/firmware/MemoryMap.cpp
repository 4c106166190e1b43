/*
 * Builds the simulator's test images and records and checks them again, and writes data as Intel
 * HEX text. The Make functions lay a signature and fields over filler or zeros; for the boot
 * image, firmware record and logic data they then set the last byte so that the byte sum is 0. The
 * matching Read functions test size, signature and sum before they hand out a field, leave the
 * outputs untouched on failure, and take null for outputs the caller does not need. A layout
 * change therefore has to be made in both halves of a pair.
 */
#include "MemoryMap.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"

namespace qzsim::fwmap {
namespace {

using qzplatform::GetU16;
using qzplatform::GetU32;
using qzplatform::PutU16;
using qzplatform::PutU32;

uint8_t Sum(const uint8_t* p, size_t n)
{
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i) s = uint8_t(s + p[i]);
    return s;
}
// Sets the last byte so that the byte sum of the whole is 0.
void Balance(std::vector<uint8_t>& d)
{
    // The old last byte must not count in the sum. If the others add up to 0x1F0, Sum gives 0xF0
    // and the last byte becomes 0x10.
    d.back() = 0;
    d.back() = uint8_t(0 - Sum(d.data(), d.size()));
}

// The remainders hold the text to seven characters, the length that the boot image copies and
// compares: 1.3.2 becomes "1.03.02".
std::string VersionText(const Version& v)
{
    char t[16];
    std::snprintf(t, sizeof t, "%u.%02u.%02u", v.major % 10u, v.minor % 100u, v.patch % 100u);
    return t;
}

}  // namespace

std::vector<uint8_t> MakeBootImage(const Version& v)
{
    std::vector<uint8_t> d(kBootImageSize);
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i * 31 + 7);
    // Clears the head of the filler, so the gaps between the fields are zero. That includes byte
    // 7, which ReadBootImage compares as the end of the signature.
    std::memset(d.data(), 0, 0x40);
    std::memcpy(d.data(), "QZ9BOOT", 7);
    d[8] = v.major;
    d[9] = v.minor;
    d[10] = v.patch;
    const std::string text = VersionText(v);
    std::memcpy(d.data() + kBootVersionText, text.data(), 7);
    std::memcpy(d.data() + 0x20, kTestImageText.data(), kTestImageText.size());
    // Must stay the last write, as any later change would break the byte sum.
    Balance(d);
    return d;
}

bool ReadBootImage(const uint8_t* p, size_t size, Version* v)
{
    // The size test comes first so that the comparison and the sum stay inside the buffer. Bytes
    // beyond the image size are ignored.
    if (size < kBootImageSize || std::memcmp(p, "QZ9BOOT", 8) != 0 || Sum(p, kBootImageSize) != 0) return false;
    Version r;
    r.major = p[8];
    r.minor = p[9];
    r.patch = p[10];
    // The version is stored twice, as numbers and as text, and both must agree.
    if (std::memcmp(p + kBootVersionText, VersionText(r).data(), 7) != 0) return false;
    if (v) *v = r;
    return true;
}

std::vector<uint8_t> MakeFirmwareRecord(const Version& v, uint32_t article)
{
    std::vector<uint8_t> d(kFirmwareRecordSize, 0);
    std::memcpy(d.data(), "QZ9FWID", 7);
    d[8] = v.major;
    d[9] = v.minor;
    d[10] = v.patch;
    PutU16(&d[12], v.build);
    d[14] = v.day;
    d[15] = v.month;
    PutU16(&d[16], v.year);
    // The article is at bytes 18 to 21; 22 and 23 stay zero before the text at 24.
    PutU32(&d[18], article);
    std::memcpy(&d[24], kTestImageText.data(), kTestImageText.size());
    Balance(d);
    return d;
}

bool ReadFirmwareRecord(const uint8_t* p, size_t size, Version* v, uint32_t* article)
{
    if (size < kFirmwareRecordSize || std::memcmp(p, "QZ9FWID", 8) != 0 || Sum(p, kFirmwareRecordSize) != 0)
        return false;
    Version r;
    r.major = p[8];
    r.minor = p[9];
    r.patch = p[10];
    r.build = GetU16(p + 12);
    r.day = p[14];
    r.month = p[15];
    r.year = GetU16(p + 16);
    if (v) *v = r;
    if (article) *article = GetU32(p + 18);
    return true;
}

std::vector<uint8_t> MakeLogicData(uint8_t typeCode, uint8_t major, uint8_t minorTenths, size_t length)
{
    // The text ends at byte 40, so 48 bytes leave the last one free for Balance.
    if (length < 48) length = 48;
    std::vector<uint8_t> d(length);
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i * 13 + typeCode);
    std::memcpy(d.data(), "QZ9LOGIC", 8);
    d[8] = typeCode;
    d[9] = major;
    d[10] = minorTenths;
    // The filler covers the whole buffer here, so this reserved byte has to be zeroed by hand.
    d[11] = 0;
    PutU32(&d[12], uint32_t(length));
    std::memcpy(&d[16], kTestImageText.data(), kTestImageText.size());
    Balance(d);
    return d;
}

bool ReadLogicData(const uint8_t* p, size_t size, uint8_t* typeCode, uint8_t* major, uint8_t* minorTenths,
                   uint32_t* length)
{
    if (size < 48 || std::memcmp(p, "QZ9LOGIC", 8) != 0) return false;
    const uint32_t n = GetU32(p + 12);
    // The length comes from the data itself and must be checked before Sum relies on it. Bytes
    // after it are ignored, which lets Stored pass a whole 64 KiB window.
    if (n < 48 || n > size || Sum(p, n) != 0) return false;
    if (typeCode) *typeCode = p[8];
    if (major) *major = p[9];
    if (minorTenths) *minorTenths = p[10];
    if (length) *length = n;
    return true;
}

std::vector<uint8_t> MakeProfinetImage(const uint8_t version[6], size_t length)
{
    if (length < 48) length = 48;
    std::vector<uint8_t> d(length);
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i * 11 + 5);
    std::memset(d.data(), 0, 16);
    std::memcpy(d.data(), "QZ9TPSIM", 8);
    std::memcpy(d.data() + 8, version, 6);
    std::memcpy(d.data() + 16, kTestImageText.data(), kTestImageText.size());
    return d;
}

// The image has neither a length field nor a balanced sum, so size and signature alone decide.
bool ReadProfinetImage(const uint8_t* p, size_t size, uint8_t version[6])
{
    if (size < 48 || std::memcmp(p, "QZ9TPSIM", 8) != 0) return false;
    if (version) std::memcpy(version, p + 8, 6);
    return true;
}

std::string MakeIntelHex(uint32_t address, const std::vector<uint8_t>& data)
{
    std::string out;
    auto record = [&](uint8_t type, uint16_t offset, const uint8_t* bytes, size_t n) {
        char line[80];
        // The checksum covers count, both offset bytes, type and data, and is written as the two's
        // complement. Upper address 2 gives 02 + 04 + 02 = 08, so the record is :020000040002F8.
        uint8_t sum = uint8_t(n + (offset >> 8) + (offset & 0xFF) + type);
        int pos = std::snprintf(line, sizeof line, ":%02X%04X%02X", unsigned(n), unsigned(offset), unsigned(type));
        for (size_t i = 0; i < n; ++i) {
            pos += std::snprintf(line + pos, sizeof line - size_t(pos), "%02X", unsigned(bytes[i]));
            sum = uint8_t(sum + bytes[i]);
        }
        std::snprintf(line + pos, sizeof line - size_t(pos), "%02X\r\n", unsigned(uint8_t(0 - sum)));
        out += line;
    };
    // No 16-bit upper half can equal this value, so the first data record gets an address record
    // before it. Another follows when the data enters a new 64 KiB block.
    uint32_t upper = 0xFFFFFFFFu;
    for (size_t i = 0; i < data.size(); i += 16) {
        const uint32_t a = address + uint32_t(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            const uint8_t u[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            record(4, 0, u, 2);
        }
        // The last record may be shorter. A start address that is a multiple of 16 keeps each
        // record within one 64 KiB block.
        const size_t n = std::min<size_t>(16, data.size() - i);
        record(0, uint16_t(a & 0xFFFF), data.data() + i, n);
    }
    // The end record, :00000001FF; with empty data it is the whole output.
    record(1, 0, nullptr, 0);
    return out;
}

// The mark is cut to 15 characters and zero-padded to 16 bytes, the form MarkIs compares in full.
std::string MakeHook(uint32_t address, std::string_view mark)
{
    std::vector<uint8_t> d(kMarkSize, 0);
    std::memcpy(d.data(), mark.data(), std::min(mark.size(), kMarkSize - 1));
    return MakeIntelHex(address, d);
}

}  // namespace qzsim::fwmap
