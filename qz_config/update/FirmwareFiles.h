#pragma once
// The firmware files below the program folder: the newest file of a family (the greatest name
// wins), the version written in a name, and the check of a firmware file chosen by hand against
// the connected device.
#include <string>

// The bare file name of the regular file in `pattern` (a folder below the program folder and a
// file pattern with one "*", e.g. "QZ9_FSW/F619_*.hex", its extension matched in any case)
// whose name part (the name without its last extension) is the greatest; of equal name parts
// the later one in name order. false when nothing matches.
bool FindNewestFile(const std::string& pattern, std::string& result);
// Exchanges a and b when a's name part is greater, so that b holds the greater.
void IsNewerFileName(std::string& a, std::string& b);
// The name part of a path (without folder and last extension).
std::string NamePart(const std::string& path);

// A version written after the underscore of a firmware name: "117" (1.17), "117.06" (1.17.06)
// or "117.06.12" (1.17.06 build 12). patch and build become 0 first; major and minor are
// written only when read.
bool ParseVersionString(const std::string& text, int& major, int& minor, int& patch, int& build);

// "%1d%2d" at the start of `text` (a boot loader file's version): true when both were read.
bool ReadShortVersion(const std::string& text, int& major, int& minor);

// false until the device is identified; else (a, b, c) >= (d, e, f).
bool VersionAtLeast(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, unsigned f);
// STAT_TXT 41 + 42 with Yes and Cancel: true on Yes.
bool ConfirmUncheckedFirmware();
// Whether the firmware file with this name part may be loaded into the connected device.
bool CheckFirmwareFileName(const std::string& name);
