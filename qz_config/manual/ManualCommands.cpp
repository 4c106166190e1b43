/*
 * Builds the function commands of manual mode and queues them. The single-scan variants and the KO
 * reset start from one default message, overwrite the fields that differ and take the place of
 * whatever is queued, while steps and the step stop are appended. The two teach commands also set
 * TeachResultTarget, which decides where the measured angle goes.
 */
#include "manual/ManualCommands.h"

#include <algorithm>
#include <cmath>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "link/MessageQueue.h"
#include "texts/Conversions.h"
#include "ByteOrder.h"
#include "transfer/FunctionCommand.h"
#include "transfer/IntensityCodes.h"
#include "transfer/Transfer.h"

namespace {

// A message around the header's default function with `subCommand` and no function number.
DeviceMessage DefaultFunctionCommand(uint8_t subCommand)
{
    DeviceMessage m;
    // Has to come first, as the next two writes replace fields of the message it builds.
    BuildManualCommand(m.bytes);
    m[MCMD_OFS_SUBCOMMAND] = subCommand;
    qzplatform::PutU16(m.bytes + MCMD_OFS_NUMBER, MCMD_NO_FUNCTION);
    return m;
}

void ReplaceQueueBy(const DeviceMessage& m) { ReplaceQueuedMessages(&m, 1); }

}  // namespace

DeviceMessage BuildSingleScanCommand(const TSingleScan& scan)
{
    DeviceMessage m = DefaultFunctionCommand(MCMD_START);
    // Without the test, an index of -1 would go out as mode 255.
    if (scan.ModeIndex >= 0) m[MCMD_OFS_MODE] = uint8_t(scan.ModeIndex);
    qzplatform::PutU16(m.bytes + MCMD_OFS_RETURN_ANGLE, 0);
    // Angles travel as hundredths of a degree: 90.5 becomes 9050.
    qzplatform::PutU32(m.bytes + MCMD_OFS_OBJECT_ANGLE, uint32_t(DoubleToHundredths(scan.ObjectAngle)));
    qzplatform::PutU16(m.bytes + MCMD_OFS_TEACH_ANGLE, uint16_t(DoubleToHundredths(scan.TeachAngle)));
    qzplatform::PutU16(m.bytes + MCMD_OFS_TOLERANCE, uint16_t(DoubleToHundredths(scan.Tolerance)));
    m[MCMD_OFS_INTENSITY] = IntensityToDevice(scan.IntensityIndex);
    return m;
}

void QueueSingleScan(const TSingleScan& scan) { ReplaceQueueBy(BuildSingleScanCommand(scan)); }

void QueueSingleScanTeach(const TSingleScan& scan)
{
    DeviceMessage m = BuildSingleScanCommand(scan);
    m[MCMD_OFS_SUBCOMMAND] = MCMD_TEACH;
    ReplaceQueueBy(m);
    // 0x8000 lies above the function numbers 0..511, so it cannot be mistaken for a stored
    // function.
    TeachResultTarget = kManualTeachTarget;
}

void QueueGoPosition(const TSingleScan& scan, double angle, uint8_t mode)
{
    DeviceMessage m = BuildSingleScanCommand(scan);
    m[MCMD_OFS_MODE] = mode;
    qzplatform::PutU32(m.bytes + MCMD_OFS_OBJECT_ANGLE, uint32_t(DoubleToHundredths(angle)));
    ReplaceQueueBy(m);
}

void QueueKoResetCommand() { ReplaceQueueBy(DefaultFunctionCommand(MCMD_KO_RESET)); }

int BuildStepCommand(double stepSpeed, int32_t direction, uint8_t* message)
{
    // `message` must have room for DEVICE_MESSAGE_SIZE bytes. Byte 0 stays 0; the start mark goes
    // into byte 1.
    std::fill(message, message + DEVICE_MESSAGE_SIZE, uint8_t(0));
    message[1] = kStartMark;
    message[2] = MCMD_COMMAND;
    message[3] = MCMD_PAYLOAD_LENGTH;
    message[MCMD_OFS_SUBCOMMAND] = direction == 1 ? MCMD_STEP_POS : MCMD_STEP_NEG;
    // A speed outside the field's range (NaN included) is brought to the nearest limit.
    double t = std::isnan(stepSpeed) ? double(kStepSpeedMin) : std::trunc(stepSpeed);
    // 37.9 gives 37, 0.5 gives 1 and 250 gives 100. NaN has to be replaced before this, because
    // std::clamp would let it through to the integer conversion.
    t = std::clamp(t, double(kStepSpeedMin), double(kStepSpeedMax));
    qzplatform::PutU16(message + MCMD_OFS_NUMBER, uint16_t(t));
    return 1;
}

void QueueStepCommand(double stepSpeed, int32_t direction)
{
    DeviceMessage m;
    BuildStepCommand(stepSpeed, direction, m.bytes);
    // Appended, not replacing, so that a step and the stop after it keep their order.
    QueueMessage(m);
}

void QueueStepStop()
{
    DeviceMessage m = MakeRequest(MCMD_COMMAND, MCMD_PAYLOAD_LENGTH);
    m[MCMD_OFS_SUBCOMMAND] = MCMD_STEP_STOP;
    QueueMessage(m);
}

void QueueStartFunction(int32_t n)
{
    if (n < 0 || n >= FUNCTION_RECORD_COUNT) return;
    QueueFunctionCommand(n, MCMD_START, FunctionCommandSender::ManualMode);
}

void QueueTeachFunction(int32_t n)
{
    // An invalid number also leaves TeachResultTarget as it was.
    if (n < 0 || n >= FUNCTION_RECORD_COUNT) return;
    QueueFunctionCommand(n, MCMD_TEACH, FunctionCommandSender::ManualMode);
    TeachResultTarget = n;
}
