#pragma once
// The working scanner parameter set and its ways in and out: the name block of a device set,
// a set file, and the device's two user sets (0x80 + k). Each operation shows its own
// failures; callers need only the result (1 done, 0 failed and shown).
#include <cstdint>

#include "scanner/ScannerParamSet.h"
#include "texts/ErrorInfo.h"

// All zero at program start.
extern ScannerParamSet ScannerSet;

// Block 0 of set `setNumber` (0..127 standard, 128/129 user sets) into ScannerSet bytes 0..55;
// a set without data leaves an empty name. Settles a pending status answer first and
// refreshes the device's version and identity.
int ReadScannerSet(uint16_t setNumber, ErrorInfo* error);

// ScannerSet from the file CurrentDataPath names. The file must be a readable regular file of
// exactly 224 bytes; anything else is refused with a message and leaves ScannerSet all zero.
// Takes the file's base name into CurrentDataPath either way.
int LoadScannerFile(ErrorInfo* error);

// ScannerSet into user set CurrentDataPath.UserSetNumber of the device (clear == 0), or that
// user set emptied (clear != 0), with the progress window shown meanwhile and a message at the
// end. Blocks written before a failure stay written. Afterwards the version flags of the last
// comparison are reset and every status display is redrawn.
int StoreScannerSet(int clear, ErrorInfo* error);
