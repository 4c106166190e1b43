/*
 * Builds the setup-teach command and queues it, noting where the measured angle is to go. The
 * caller chooses the target code, and the intensity index is converted to the device's code on the
 * way.
 */
#include "editors/SetupTeach.h"

#include <algorithm>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "link/DeviceMessage.h"
#include "link/MessageQueue.h"
#include "transfer/FunctionCommand.h"
#include "transfer/IntensityCodes.h"
#include "transfer/Transfer.h"

void BuildSetupTeachMessage(int32_t intensityIndex, uint8_t* message)
{
    BuildManualCommand(message);
    message[MCMD_OFS_SUBCOMMAND] = MCMD_SETUP_TEACH;
    message[MCMD_OFS_MODE] = 1;
    message[MCMD_OFS_INTENSITY] = IntensityToDevice(intensityIndex);
    message[MCMD_OFS_NUMBER] = 0xFF;
    message[MCMD_OFS_NUMBER + 1] = 0xFF;
}

void QueueSetupTeachWith(int32_t code, int32_t intensityIndex)
{
    DeviceMessage m;
    std::fill(std::begin(m.bytes), std::end(m.bytes), uint8_t(0));
    BuildSetupTeachMessage(intensityIndex, m.bytes);
    // Set before queuing, so the target is known when the answer arrives.
    TeachResultTarget = code;
    ReplaceQueuedMessages(&m, 1);
}
