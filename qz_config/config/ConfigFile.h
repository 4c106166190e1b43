#pragma once
// Loading a configuration file (*.CDX) into CurrentImage, or starting a new configuration.
//
// A file holds the raw image (94,760 bytes; older files 24,104 bytes with 128 functions),
// with InFunc1/InFunc3 stored as -1 at their defaults and the MAC id in its file form.
#include <cstddef>
#include <cstdint>

#include "texts/ErrorInfo.h"

// ERR_HOST code of a configuration file that exists but cannot be opened or read.
constexpr int32_t ERR_CONFIG_FILE_UNREADABLE = 64;

// Makes the file named by CurrentDataPath.FilePath (or, with newFlag, a new configuration)
// the configuration being edited. Returns 1 on success (a warning included), 0 on failure;
// any failure or warning has been shown before it returns. Only a file that does not exist
// starts a new configuration; one that cannot be opened or read is an error.
int LoadConfigFile(int newFlag, ErrorInfo* error);

// The same for file content already in memory (`length` bytes, as read from a file).
int LoadConfigBytes(const uint8_t* data, size_t length, ErrorInfo* error);
