/*
 * Finds the part of a logic container that belongs to the connected device. ReadLogicContainer
 * asks the device for its family, checks byte sum and markers, then walks the section headers up
 * to the wanted one. Its outputs are valid when it returns 0; after an error they may hold values
 * of a section passed on the way.
 */
#include "update/LogicContainer.h"

#include "link/DeviceIdentity.h"
#include "texts/DatenPfad.h"
#include "texts/ShowError.h"

int ByteSumOfFile(std::FILE* file)
{
    std::fseek(file, 0, SEEK_SET);
    // The sum wraps at 256: bytes 0xF0 and 0x10 add up to 0. An empty file also passes and is then
    // refused by the marker test.
    uint8_t sum = 0;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        for (size_t i = 0; i < n; ++i) sum = uint8_t(sum + buffer[i]);
    std::clearerr(file);
    std::fseek(file, 0, SEEK_SET);
    return sum == 0 ? 0 : 45;
}

int LogicSectionIndex(int deviceTypeCode)
{
    // The position in this list is the section's position in the file, so 0x22 means the fourth
    // section. Reordering it would pick another variant's logic.
    static constexpr int codes[] = {0x10, 0x20, 0x21, 0x22, 0x23, 0x24, 0x41};
    for (int i = 0; i < 7; ++i)
        if (codes[i] == deviceTypeCode) return i;
    return -1;
}

int ReadLogicContainer(const std::string& path, uint32_t& dataOffset, uint32_t& length, int& versionMajor,
                       int& versionMinor)
{
    dataOffset = 0;
    length = 0;
    ErrorInfo info;
    const int typeCode = ReadDeviceFamily(&info);
    if (info.code != 0) {
        ShowError(info);
        return info.code;
    }
    const int section = LogicSectionIndex(typeCode);
    if (section < 0) return 48;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 41;
    int code = ByteSumOfFile(f);
    if (code == 0) {
        uint8_t marker[2] = {};
        if (std::fread(marker, 1, 2, f) != 2 || marker[0] != 'D' || marker[1] != 0xBB) code = 46;
    }
    if (code == 0) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        long position = 2;
        std::fseek(f, position, SEEK_SET);
        uint32_t sectionLength = 0;
        // Sections have no index, so each header before the wanted one must be read to find the
        // next. With length bytes 0x12 and 0x34 the first section holds 4660 bytes from offset 8;
        // the second header starts at 4668 and its data at 4674.
        for (int i = 0; i <= section && code == 0; ++i) {
            uint8_t h[6];
            if (std::fread(h, 1, 6, f) != 6) {
                code = 44;  // the header is cut short
                break;
            }
            sectionLength = uint32_t(h[0]) * 256 + h[2];
            versionMajor = h[3];
            versionMinor = h[1];
            position += 6;
            dataOffset = uint32_t(position);
            // A seek past the end succeeds: the data must lie inside the file.
            if (position + long(sectionLength) > size || std::fseek(f, long(sectionLength), SEEK_CUR) != 0) {
                code = 44;
                break;
            }
            position += long(sectionLength);
        }
        length = sectionLength;
    }
    std::fclose(f);
    return code;
}
