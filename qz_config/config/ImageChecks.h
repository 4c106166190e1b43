#pragma once
// Tests of configuration data that this program did not produce itself (files, device
// data) and of what an older device can take. They only read; their callers turn the
// results into error records and version flags.
#include <cstddef>
#include <cstdint>

#include "config/ConfigImage.h"
#include "texts/ErrorInfo.h"

// 1 when all `count` bytes are 0 (also for count 0), else 0.
int IsZeroFilled(const uint8_t* bytes, uint16_t count);
// IsZeroFilled of at most the `available` bytes behind `bytes`: a count taken from a device
// answer never reaches beyond the answer it came with.
int IsZeroFilledClamped(const uint8_t* bytes, uint16_t count, size_t available);

// 1 when every used record has all twenty links at 0 or -1 (also when none is used).
int AreLinksEmpty(const ConfigImage& image);

// Range test of a whole image: 1 when it passes. *special is 1 only when the image failed
// because a used function holds one of the special modes (bit 7 of the mode's low byte).
int CheckImageRanges(const ConfigImage& image, int* special);

// The test that a configuration file passes besides the range test: every intensity (the
// header's default and that of each used function) and each follow-on function of a used
// function holds a value that the program itself stores there (from its lists or from an
// upload), so that the function list shows it as it is and nothing else reaches the device.
// 1 when it passes.
int CheckStoredIndexes(const ConfigImage& image);

// The test for a device that does not report its parameter version: fewer modes and output
// functions. Fills `error` (ERR_QZR 30) and ErrorParamIndex or ErrorEntryNumber on failure.
int CheckImageForOldDevice(const ConfigImage& image, int skipFunctions, ErrorInfo* error);

// Functions of an older record format: every function is taken as compatible.
int CheckFunctionCompatibility(const void* packedRecord, uint16_t* detail);

// The first header parameter that CurrentImage uses and a device holding `deviceHeaderCount`
// settings cannot take: *index receives it (-1 none); 1 when none was found, else 0.
int FindUnsupportedHeaderParam(int32_t* index, uint8_t deviceHeaderCount);
