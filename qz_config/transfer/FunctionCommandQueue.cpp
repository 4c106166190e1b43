// Queuing the start or teach of a function of CurrentImage for the main loop, with the rules
// for the members of a cluster.
#include <cstring>

#include "ByteOrder.h"
#include "transfer/FunctionCommand.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

void BuildManualCommand(uint8_t* message)
{
    FunctionRecord defaults{};
    InitFunctionRecord(CurrentImage.Header, defaults);
    uint8_t record[sizeof defaults];
    std::memcpy(record, &defaults, sizeof record);
    BuildFunctionCommandFrom(record, MCMD_START, message, FamilyFlag10 != 0);
}

int QueueFunctionCommand(int32_t functionNumber, uint8_t subCommand, FunctionCommandSender sender)
{
    // A cluster is started from its base (position 0) or its last member (position 3): the
    // chosen function first, then the right and the left member.
    int32_t numbers[3] = {functionNumber, 0, 0};
    int count = 1;
    const FunctionRecord& f = CurrentImage.Functions[functionNumber];
    const int32_t base = functionNumber & ~3;
    const int32_t position = functionNumber - base;
    if ((f.Flags & FLAG_CLUSTER_MEMBER) && (position == 0 || position == 3)) {
        numbers[1] = base + 1;
        numbers[2] = base + 2;
        count = 3;
    }
    DeviceMessage messages[3];
    for (int k = 0; k < count; ++k) {
        uint8_t* m = messages[k].bytes;
        BuildFunctionCommand(numbers[k], MCMD_START, m);
        m[MCMD_OFS_SUBCOMMAND] = subCommand;
        qzplatform::PutU16(m + MCMD_OFS_NUMBER, sender == FunctionCommandSender::ManualMode
                                                    ? static_cast<uint16_t>(numbers[k])
                                                    : MCMD_NO_FUNCTION);
        // The settings dialog marks the start of the cluster at function 0.
        if (count == 3 && base == 0 && sender == FunctionCommandSender::SettingsDialog) m[MCMD_OFS_FLAGS] |= 0x10;
    }
    ReplaceQueuedMessages(messages, count);
    return count;
}

void QueueStopCommand()
{
    DeviceMessage m;
    std::memset(m.bytes, 0, sizeof m.bytes);
    BuildManualCommand(m.bytes);
    m.bytes[MCMD_OFS_SUBCOMMAND] = MCMD_STOP;
    qzplatform::PutU16(m.bytes + MCMD_OFS_NUMBER, MCMD_NO_FUNCTION);
    ReplaceQueuedMessages(&m, 1);
}
