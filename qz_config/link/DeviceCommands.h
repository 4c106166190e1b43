#pragma once
// Device parameters, memory blocks and information blocks as calls. Each returns 1 on success,
// 0 with the failure in the caller's ErrorInfo.
#include <cstdint>

#include "texts/ErrorInfo.h"

constexpr uint8_t kMaxParameterBytes = 57;
constexpr uint32_t kMemoryPieceSize = 49;

int ReadDeviceParameter(uint16_t id, uint8_t count, void* destination, ErrorInfo* error);
int WriteDeviceParameter(uint16_t id, uint8_t count, const void* source, ErrorInfo* error);
int ReadDeviceMemory(uint8_t area, void* destination, uint32_t address, uint32_t count, ErrorInfo* error);
int WriteDeviceMemory(uint8_t area, const void* source, uint32_t address, uint32_t count, ErrorInfo* error);
int ReadProfibusBlock(uint8_t destination[18], ErrorInfo* error);
int ReadInfoBlock(uint8_t blockNumber, uint8_t destination[59], ErrorInfo* error);
int ReadFieldbusStatus(uint8_t destination[58], ErrorInfo* error);
