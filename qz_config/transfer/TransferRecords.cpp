// The wire forms on the configuration image's own types, under the family in force.
#include <bit>
#include <cstring>

#include "transfer/FunctionCommand.h"
#include "transfer/HeaderParams.h"
#include "transfer/IntensityCodes.h"
#include "transfer/LinkAccess.h"
#include "transfer/PackedFunctionRecord.h"
#include "transfer/Transfer.h"

// The records are fixed little-endian layouts of 32-bit fields without padding; on a
// little-endian host their bytes in memory are the layout's bytes.
static_assert(std::endian::native == std::endian::little);
// The copies below take exactly this many bytes to or from a record, so a field added to the
// struct, or padding slipped in by the compiler, stops the build here instead of shifting every
// later field.
static_assert(sizeof(FunctionRecord) == FUNCTION_RECORD_BYTES);
static_assert(sizeof(ConfigHeader) == CONFIG_HEADER_BYTES);

// The same index has different codes in the two families: index 7 becomes code 1 on a standard
// device, and index 1 becomes code 3 on the small model. FamilyFlag10 must therefore be settled
// before any record is packed.
uint8_t IntensityToDevice(int32_t index) { return IntensityCodeFor(index, FamilyFlag10 != 0); }

int32_t IntensityFromDevice(uint8_t code) { return IntensityIndexFor(code, FamilyFlag10 != 0); }

void PackFunctionRecord(const FunctionRecord& record, uint8_t* packed)
{
    uint8_t bytes[FUNCTION_RECORD_BYTES];
    std::memcpy(bytes, &record, sizeof bytes);
    PackFunctionBytes(bytes, packed, FamilyFlag10 != 0);
}

void UnpackFunctionRecord(const uint8_t* packed, FunctionRecord* record)
{
    uint8_t bytes[FUNCTION_RECORD_BYTES];
    UnpackFunctionBytes(packed, bytes, FamilyFlag10 != 0);
    std::memcpy(record, bytes, sizeof bytes);
}

// Copies the whole header out and back, so that bytes the index does not address keep their
// values.
void StoreHeaderParam(int16_t index, int32_t value, ConfigHeader* header)
{
    uint8_t bytes[CONFIG_HEADER_BYTES];
    std::memcpy(bytes, header, sizeof bytes);
    StoreHeaderParamBytes(index, value, bytes, FamilyFlag10 != 0);
    std::memcpy(header, bytes, sizeof bytes);
}

int32_t ComposeHeaderParam(int16_t index, const ConfigHeader& header)
{
    uint8_t bytes[CONFIG_HEADER_BYTES];
    std::memcpy(bytes, &header, sizeof bytes);
    return ComposeHeaderParamBytes(index, bytes, FamilyFlag10 != 0);
}

// functionNumber indexes CurrentImage directly, so the caller must keep it within the Functions
// array.
void BuildFunctionCommand(int32_t functionNumber, uint8_t subCommand, uint8_t* message)
{
    uint8_t bytes[FUNCTION_RECORD_BYTES];
    std::memcpy(bytes, &CurrentImage.Functions[functionNumber], sizeof bytes);
    BuildFunctionCommandFrom(bytes, subCommand, message, FamilyFlag10 != 0);
}
