#pragma once
// The common interface of the CAN adapter libraries: plain C entry points, exported under these
// names, which the download library looks up by name. Truth values are tested in their low
// 8 bits. Handles are the adapter's object numbers; identifiers are 11-bit standard identifiers.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*CANReset_t)(void);
typedef uint8_t (*CANError_t)(void);
typedef int (*CANOpenDevice_t)(int16_t baudIndex, int16_t interrupt, int16_t port);
typedef int (*CANCloseDevice_t)(void);
typedef int (*CANOpenSndObj_t)(int16_t* handle, uint16_t identifier, uint16_t reserved1, uint16_t reserved2);
typedef int (*CANOpenRcvObj_t)(int16_t* handle, uint16_t identifier, void* fifo, uint16_t fifoSize,
                               uint8_t useObject0, uint16_t reserved);
typedef int (*CANCloseObj_t)(int16_t handle);
typedef int (*CANRcvReady_t)(int16_t handle);
typedef void (*CANRdMsg_t)(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier,
                           uint16_t* flags);
typedef int (*CANSndReady_t)(int16_t handle);
typedef int (*CANWrMsg_t)(int16_t handle, const uint8_t* data, uint8_t length, uint16_t identifier);

#ifdef __cplusplus
}
#endif
