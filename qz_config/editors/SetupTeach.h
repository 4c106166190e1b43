#pragma once
// The setup-teach command: the device measures one object angle with a default function of
// the configuration and reports it with a later status answer.
#include <cstdint>

// Routing codes of the measured angle (TeachResultTarget).
enum : int32_t {
    SETUP_TARGET_3TOOL_1 = 0x2001,
    SETUP_TARGET_3TOOL_2 = 0x2002,
    SETUP_TARGET_3TOOL_3 = 0x2003,
    SETUP_TARGET_TEST_SCAN = 0x2004,
    SETUP_TARGET_1TOOL_M1 = 0x2005,
    SETUP_TARGET_1TOOL_M2 = 0x2006,
};

// The setup-teach message: as BuildManualCommand (transfer/Transfer.h), with sub-command 8, no
// function number (0xFFFF), mode 1 and the intensity code of `intensityIndex` (the default intensity that the
// settings dialog shows; -1 gives code 0).
void BuildSetupTeachMessage(int32_t intensityIndex, uint8_t* message);

// Queues the setup-teach message in place of anything still queued and sets
// TeachResultTarget := code.
void QueueSetupTeachWith(int32_t code, int32_t intensityIndex);
