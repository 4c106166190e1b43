#pragma once
// The direct function command: a device message with command 0x02 and payload length 55 that
// tells the device to act at once (start or teach a function, jog, reset a KO result, stop,
// measure for the setup, or carry out a system command).
//
//   [1] 0xBB  [2] 0x02  [3] 55  [4] sub-command  [5..6] function number or 0xFFFF (step
//   speed for the steps; [5] alone the system command)  [7..58] the packed function record
#include <cstddef>
#include <cstdint>

constexpr size_t DEVICE_MESSAGE_SIZE = 63;

enum T_MANUAL_CMD : uint8_t {
    MCMD_START = 1,
    MCMD_TEACH = 2,
    MCMD_STEP_POS = 3,
    MCMD_STEP_NEG = 4,
    MCMD_STEP_STOP = 5,
    MCMD_KO_RESET = 6,
    MCMD_STOP = 7,
    MCMD_SETUP_TEACH = 8,
    MCMD_SYSTEM = 9,
};

enum T_SYSTEM_COMMAND : uint8_t {
    SYSCMD_FACTORY_DEFAULTS = 1,
    SYSCMD_CLEAR_EEPROM = 2,
    SYSCMD_RESET = 3,
    SYSCMD_CLEAR_NV_MEMORY = 10,
};

// Positions within a function command.
enum : size_t {
    MCMD_OFS_SUBCOMMAND = 4,
    MCMD_OFS_NUMBER = 5,  // 16-bit; [5] alone for a system command
    MCMD_OFS_RECORD = 7,  // packed record, 52 bytes
    MCMD_OFS_MODE = 20,
    MCMD_OFS_RETURN_ANGLE = 22,
    MCMD_OFS_FLAGS = 24,
    MCMD_OFS_OBJECT_ANGLE = 27,
    MCMD_OFS_TEACH_ANGLE = 31,
    MCMD_OFS_TOLERANCE = 33,
    MCMD_OFS_INTENSITY = 35,
};
constexpr uint8_t MCMD_COMMAND = 0x02;
constexpr uint8_t MCMD_PAYLOAD_LENGTH = 55;
constexpr uint16_t MCMD_NO_FUNCTION = 0xFFFF;

// Writes [1..4] and the packed record of `record` (184 bytes) at [7..58] under the family's
// intensity scale; [0], [5..6], [19] and [59..62] keep what the message held.
void BuildFunctionCommandFrom(const uint8_t* record, uint8_t subCommand, uint8_t* message, bool smallModel);
