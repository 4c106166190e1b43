// The binding of a CAN adapter library: loaded at run time by absolute path from the adapter
// folder (the program folder unless a setting names another), its entry points bound by name,
// and the driver service that the parallel-port dongle's library needs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "CanIfApi.h"
#include "Fwldrdll.h"

// Codes of the CAN class raised by the binding and the CAN channel.
enum : uint16_t {
    CAN_ERR_OBJECTS = 0xA001,     // the channel is open, or the adapter refused an object
    CAN_ERR_ADAPTER = 0xA002,     // the adapter reported an error
    CAN_ERR_NO_LIBRARY = 0xA003,  // no adapter library for the kind, or it does not load
    CAN_ERR_BIND = 0xA005,        // a required entry point is missing, or the adapter does not open
    CAN_ERR_SERVICE = 0xA006,     // the driver service is not running after the start attempt
    CAN_ERR_FAMILY = 0xA007,      // the adapter needs the other system family
};

// The entry points of the bound library; a slot whose name the library does not export is null.
struct CanEntryPoints {
    CANReset_t CANReset = nullptr;
    CANError_t CANError = nullptr;
    CANOpenDevice_t CANOpenDevice = nullptr;
    CANCloseDevice_t CANCloseDevice = nullptr;
    CANOpenSndObj_t CANOpenSndObj = nullptr;
    CANOpenRcvObj_t CANOpenRcvObj = nullptr;
    CANCloseObj_t CANCloseObj = nullptr;
    CANRcvReady_t CANRcvReady = nullptr;
    CANRdMsg_t CANRdMsg = nullptr;
    CANSndReady_t CANSndReady = nullptr;
    CANWrMsg_t CANWrMsg = nullptr;
};

// 0 when the library of the kind is bound with its required entry points; else 0xA003, 0xA005,
// 0xA006 or 0xA007.
int16_t LoadCanDriver(uint32_t kind);
// Releases the bound library and, for the dongle, stops the driver service again.
void UnloadCanDriver(uint32_t kind);
// 0 started or already running, 1 no connection to the driver manager, 2 the start failed,
// 3 no such service.
int16_t StartDriverService(const char* name);
// 0 stop sent (or nothing to do), 3 no such service, 4 the stop failed.
int16_t StopDriverService(const char* name);

namespace fwl {
extern CanEntryPoints CanEntries;
// Folder of the adapter libraries: the setting, else the environment variable QZ_CANIF_DIR,
// else the folder of the running program. Ends in "/".
std::string CanLibraryFolder();
void SetCanLibraryFolder(const std::string& folder);  // empty returns to the default
bool CanDriverBound();
// The system family the adapters are chosen for: the older one (ISA card through canif_isa, the
// dongle through canif_lpt without a driver service, no USB adapter) when the environment
// variable QZ_CAN_FAMILY is "9x"; else the newer one (no ISA card, the dongle through its driver
// service and canif_nt, the USB adapter through canif_usb).
bool OlderSystemFamily();
// Time of one frame with 8 data bytes on the bus at the bit rate of the baud index the adapter was
// opened with (1 Mbit/s until one is opened): the pace at which an adapter that cannot wait for a
// frame itself is polled.
std::chrono::microseconds CanFrameTime();
void SetCanBaudIndex(int baudIndex);
// Name of the driver service of the parallel-port dongle.
constexpr const char* kDongleServiceName = "CANPLXNT";
}  // namespace fwl
