#pragma once
// The logic container Logic_*.bin in QZ9_Logic: the markers 'D', 0xBB, then seven sections, one
// per device variant in a fixed order, each a 6-byte header (length high byte, version minor,
// length low byte, version major, two bytes not read) and its data. The 8-bit sum of all bytes
// of the file is 0.
#include <cstdint>
#include <cstdio>
#include <string>

// 0 when the 8-bit sum of all bytes of the file is 0, else 45; the file is left at its start.
int ByteSumOfFile(std::FILE* file);

// The section index of a device type code (the low byte of device parameter 28), -1 for none.
int LogicSectionIndex(int deviceTypeCode);

// Finds the connected device's section in the container at `path`. Returns 0 and the section's
// data offset, length and version, or an ERR_HOST number: 41 not opened,
// 44 a header cut short or data past the end, 45 byte sum, 46 markers, 48 no section for the
// device's type; or the code of a failed device-family read, which is shown here.
int ReadLogicContainer(const std::string& path, uint32_t& dataOffset, uint32_t& length, int& versionMajor,
                       int& versionMinor);
