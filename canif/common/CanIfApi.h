#pragma once
// The common interface of the CAN adapter libraries: every entry point any of the four libraries
// exports, as plain C functions under their plain names. Each library defines its own subset
// against these declarations (a definition of another shape does not compile), and the download
// library binds its pointers by the same names. Results named BOOL are one byte, 0 or 1; callers
// test only the low 8 bits of a result. Handles are 16-bit object indexes 0 to 15.

#include <stdint.h>

#define CANIF_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CAN_MSG_FIFO CAN_MSG_FIFO;

// Opening and closing the adapter.
CANIF_API uint8_t CANOpenDevice(int16_t baudIndex, int16_t second, uint16_t third);
CANIF_API uint32_t CANCloseDevice(void);
CANIF_API void CANReset(void);
CANIF_API uint32_t CANError(void);
CANIF_API uint8_t CANOverrun(void);
CANIF_API void CANSetGlobalMsk(uint16_t mask);
CANIF_API void CANSetDiagMsk(uint16_t mask);

// Objects and frames.
CANIF_API uint8_t CANOpenSndObj(int16_t* handle, uint16_t identifier, uint8_t option, uint32_t mustBeZero);
CANIF_API uint8_t CANOpenRcvObj(int16_t* handle, uint16_t identifier, CAN_MSG_FIFO* fifo, uint32_t mustBeZero,
                                uint8_t useObject0, uint8_t sixth);
CANIF_API void CANCloseObj(int16_t handle);
CANIF_API uint8_t CANSndReady(int16_t handle);
CANIF_API uint8_t CANWrMsg(int16_t handle, const uint8_t* data, uint8_t length, uint16_t identifier);
CANIF_API uint8_t CANRcvReady(int16_t handle);
CANIF_API void CANRdMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags);
CANIF_API void CANFlushRcvBuf(int16_t handle);
CANIF_API void CANFlushRcvAll(void);

// Message FIFOs.
CANIF_API uint8_t CANOpenMsgFifo(CAN_MSG_FIFO** fifo, uint16_t capacity, uint8_t allocate);
CANIF_API void CANCloseMsgFifo(CAN_MSG_FIFO* fifo);
CANIF_API void CANClearMsgFifo(int16_t handle);
CANIF_API uint8_t CANMsgInFifo(int16_t handle, uint8_t* overflow);
CANIF_API void CANRdFifoMsg(int16_t handle, uint8_t* data, uint8_t* length, uint16_t* identifier, uint16_t* flags);

// Register, port and diagnostic entry points of single libraries.
CANIF_API uint8_t CANInitBoard(uint16_t port);
CANIF_API void CANSetPortBits(uint8_t reg, uint8_t bits);
CANIF_API void CANResetPortBits(uint8_t reg, uint8_t bits);
CANIF_API void RdRegTest(void);
CANIF_API uint8_t CANRdPort(uint8_t reg);
CANIF_API void CANRdStatus(void);
CANIF_API uint32_t GetLastErrorX(uint16_t* source);
CANIF_API void CANWrPort(uint8_t reg, uint8_t value);
CANIF_API uint16_t CANRdPortWord(uint8_t reg);
CANIF_API void CANSwitchLED(uint8_t led, uint8_t state);
CANIF_API void* CANMemCopy(void* destination, const void* source, uint32_t count);
CANIF_API void CANSetInt03(void);
CANIF_API void WR_CAM(uint16_t object, uint16_t descriptor);

#ifdef __cplusplus
}  // extern "C"

// Pointer types of the entry points the download library binds.
using CANReset_t = decltype(&CANReset);
using CANError_t = decltype(&CANError);
using CANOpenDevice_t = decltype(&CANOpenDevice);
using CANCloseDevice_t = decltype(&CANCloseDevice);
using CANOpenSndObj_t = decltype(&CANOpenSndObj);
using CANOpenRcvObj_t = decltype(&CANOpenRcvObj);
using CANCloseObj_t = decltype(&CANCloseObj);
using CANRcvReady_t = decltype(&CANRcvReady);
using CANRdMsg_t = decltype(&CANRdMsg);
using CANSndReady_t = decltype(&CANSndReady);
using CANWrMsg_t = decltype(&CANWrMsg);
#endif
