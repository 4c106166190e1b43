/*
 * Fills in the fixed command bytes and leaves the record to the packer, whose skipped byte 12 is
 * message byte 19.
 */
#include "transfer/FunctionCommand.h"

#include "transfer/PackedFunctionRecord.h"

void BuildFunctionCommandFrom(const uint8_t* record, uint8_t subCommand, uint8_t* message, bool smallModel)
{
    message[1] = 0xBB;
    message[2] = MCMD_COMMAND;
    message[3] = MCMD_PAYLOAD_LENGTH;
    message[MCMD_OFS_SUBCOMMAND] = subCommand;
    PackFunctionBytes(record, message + MCMD_OFS_RECORD, smallModel);
}
