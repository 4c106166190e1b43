#pragma once
// The direct commands of manual mode: the single scan and its variants (teach, go to a
// position), stop, KO reset, the jog steps, and the start or teach of stored functions. Each
// builds 63-byte function commands (transfer/FunctionCommand.h) and hands them to the message
// queue that the main loop empties; none of them waits for the device.
#include <cstdint>

#include "link/DeviceMessage.h"

// The fields of the single scan as the manual page shows them. An index of -1 means no entry
// is selected.
struct TSingleScan {
    int32_t ModeIndex = -1;
    double ObjectAngle = 0.0;  // degrees
    double TeachAngle = 0.0;
    double Tolerance = 0.0;
    int32_t IntensityIndex = -1;
};

// Teach code that routes the measured angle of a single-scan teach back to manual mode.
constexpr int32_t kManualTeachTarget = 0x8000;
// The step speed in percent.
constexpr int32_t kStepSpeedMin = 1;
constexpr int32_t kStepSpeedMax = 100;

// The single scan: a start command around the header's default function with the scan's
// mode, object angle, teach angle, tolerance and intensity, and no function number (0xFFFF).
// The return angle is 0. With no mode selected the default function's mode stays.
DeviceMessage BuildSingleScanCommand(const TSingleScan& scan);

// Each of these replaces whatever is still queued by its one message.
void QueueSingleScan(const TSingleScan& scan);
// As the single scan, as a teach whose result goes to manual mode (kManualTeachTarget).
void QueueSingleScanTeach(const TSingleScan& scan);
// As the single scan, moving to `angle` (degrees): mode 2 (go to the position) or 3 (go back).
void QueueGoPosition(const TSingleScan& scan, double angle, uint8_t mode);
// (The stop command that every Stop button sends is QueueStopCommand of transfer/Transfer.h.)
// Clears the device's latched KO result (sub-command 6).
void QueueKoResetCommand();

// The jog step command: step + (sub-command 3) for direction 1, else step - (4); bytes 5 and 6
// the speed in percent, truncated toward zero and kept within 1..100. Always returns 1.
int BuildStepCommand(double stepSpeed, int32_t direction, uint8_t* message);
// Adds a step command, or the step stop (sub-command 5), to the queue behind what is pending.
void QueueStepCommand(double stepSpeed, int32_t direction);
void QueueStepStop();

// Starts stored function n of CurrentImage (one message, or three for a cluster started at its
// base or its last member), with n in bytes 5 and 6. A number outside 0..511 queues nothing.
void QueueStartFunction(int32_t n);
// As the start, as a teach whose result is written into function n (TeachResultTarget := n).
void QueueTeachFunction(int32_t n);
