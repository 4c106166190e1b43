/*
 * Copies a function record between its 32-bit words and the packed wire bytes. Both directions
 * walk the same table, so one entry sets a field's place and width for packing and unpacking
 * alike. The name, the intensity and the used flag have their own steps outside it; the intensity
 * also passes through the device code conversion, which depends on the scale.
 */
#include "transfer/PackedFunctionRecord.h"

#include <cstring>

#include "ByteOrder.h"
#include "transfer/IntensityCodes.h"

using namespace qzplatform;

namespace {

// The narrow fields: record offset, packed offset, wire width, signed on the wire.
struct NarrowField {
    size_t record;
    size_t packed;
    uint8_t width;
    bool isSigned;
};

constexpr NarrowField kFields[] = {
    {FR_MODE, PFR_MODE, 1, false},
    {FR_RETURN_MODE, PFR_RETURN_MODE, 1, false},
    {FR_RETURN_VALUE, PFR_RETURN_ANGLE, 2, true},
    {FR_FLAGS, PFR_FLAGS, 1, false},
    {FR_NEXT, PFR_NEXT, 2, true},
    {FR_OBJECT_ANGLE, PFR_OBJECT_ANGLE, 4, true},
    {FR_TEACH_ANGLE, PFR_TEACH_ANGLE, 2, true},
    {FR_TOLERANCE, PFR_TOLERANCE, 2, false},
    {FR_COUNTER, PFR_COUNTER, 4, true},
    {FR_ALARM_LEVEL, PFR_ALARM_LEVEL, 4, true},
    {FR_OUTPUT1 + 0, PFR_OUTPUT1 + 0, 1, false},
    {FR_OUTPUT1 + 4, PFR_OUTPUT1 + 1, 1, false},
    {FR_OUTPUT1 + 8, PFR_OUTPUT1 + 2, 1, false},
    {FR_OUTPUT1 + 12, PFR_OUTPUT1 + 3, 1, false},
    {FR_AREA1A + 0, PFR_AREA1A + 0, 2, true},
    {FR_AREA1A + 4, PFR_AREA1A + 2, 2, true},
    {FR_AREA1A + 8, PFR_AREA1A + 4, 2, true},
    {FR_AREA1A + 12, PFR_AREA1A + 6, 2, true},
    {FR_NEXT_KO, PFR_NEXT_KO, 2, true},
    {FR_RETURN_MODE_KO, PFR_RETURN_MODE_KO, 1, false},
};

}  // namespace

void PackFunctionBytes(const uint8_t* record, uint8_t* packed, bool smallModel)
{
    // Just 12 of the 16 name bytes travel; the last four are dropped.
    std::memcpy(packed + PFR_NAME, record + FR_NAME, 12);
    for (const NarrowField& f : kFields) {
        const uint32_t v = GetU32(record + f.record);
        switch (f.width) {
        case 1: packed[f.packed] = static_cast<uint8_t>(v); break;
        case 2: PutU16(packed + f.packed, static_cast<uint16_t>(v)); break;
        default: PutU32(packed + f.packed, v); break;
        }
    }
    packed[PFR_INTENSITY] = IntensityCodeFor(GetI32(record + FR_INTENSITY), smallModel);
}

void UnpackFunctionBytes(const uint8_t* packed, uint8_t* record, bool smallModel)
{
    // Clearing comes first: it zeroes name bytes 12..15, which the copy below leaves alone and
    // which terminate the name, and the links that the wire form does not carry.
    std::memset(record, 0, FUNCTION_RECORD_BYTES);
    std::memcpy(record + FR_NAME, packed + PFR_NAME, 12);
    for (const NarrowField& f : kFields) {
        int32_t v = 0;
        switch (f.width) {
        case 1: v = packed[f.packed]; break;
        // The sign matters when widening: 0xFFA6 becomes -90 in a signed field but 65446 in an
        // unsigned one.
        case 2: v = f.isSigned ? GetI16(packed + f.packed) : GetU16(packed + f.packed); break;
        default: v = GetI32(packed + f.packed); break;
        }
        PutI32(record + f.record, v);
    }
    PutI32(record + FR_INTENSITY, IntensityIndexFor(packed[PFR_INTENSITY], smallModel));
    PutI32(record + FR_USED, 1);
}
