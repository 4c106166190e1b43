#pragma once
// The firmware update of the connected device in three stages, each through loader runs:
// the boot loader (newest F618 file, when the device's is older), the application firmware
// (a HEX file the user picks, after a question), and the logic (the device's section of the
// newest logic container, when the device's is older). A device that runs only its boot loader
// is rescued: its loader version is read through the loader and the firmware must be loaded.
#include <string>

// Lets the user pick a firmware HEX file in QZ9_FSW, checks and confirms it and loads it.
// true when nothing failed: also when the user cancelled (*cancelled set) or the name check
// refused the file; false when the loader run failed.
bool DownloadFirmwareHex(bool& cancelled);

// The menu command "FW Update". Holds the main loop's polling from start to end.
void FSWUpdate1Click();
