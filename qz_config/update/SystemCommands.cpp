/*
 * Turns a menu choice into one queued request, then holds the user in a modal wait window.
 * WriteSystemCommand must come before WaitForSystemCommandEnd, since the window is closed by what
 * the queued request brings about. The Run functions ask first and queue only on Yes.
 */
#include "update/SystemCommands.h"

#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "transfer/FunctionCommand.h"
#include "transfer/Transfer.h"

DeviceMessage MakeSystemCommand(uint16_t subCommand)
{
    DeviceMessage m = MakeRequest(MCMD_COMMAND, MCMD_PAYLOAD_LENGTH);
    m[MCMD_OFS_SUBCOMMAND] = MCMD_SYSTEM;
    m[MCMD_OFS_NUMBER] = uint8_t(subCommand & 0xFF);
    return m;
}

void WriteSystemCommand(uint16_t subCommand)
{
    const DeviceMessage m = MakeSystemCommand(subCommand);
    ReplaceQueuedMessages(&m, 1);
    SaveResetState = 1;
}

void WaitForSystemCommandEnd() { ShowWaitForDevice(StatText(29)); }

void QueueSystemCommand(uint16_t subCommand)
{
    WriteSystemCommand(subCommand);
    WaitForSystemCommandEnd();
}

bool RunFactoryDefaults()
{
    if (GetPrompts().MessageBox(MsgKind::Warning, u"", StatText(12), MsgButtons::YesCancel) != MsgResult::Yes)
        return false;
    WriteSystemCommand(SYSCMD_FACTORY_DEFAULTS);
    // Set between queueing and waiting, hence no QueueSystemCommand here: the wait returns only
    // once its window is closed, too late for the countdown.
    MainFlags.FactoryResetCountdown = 2;
    WaitForSystemCommandEnd();
    return true;
}

bool RunDeviceReset()
{
    if (GetPrompts().MessageBox(MsgKind::Question, u"", StatText(74), MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    QueueSystemCommand(SYSCMD_RESET);
    return true;
}
