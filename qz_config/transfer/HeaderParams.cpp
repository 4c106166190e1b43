/*
 * Translates between header fields and device parameter values. An index selects the parameter id
 * from the table, the field's offset and its form, and the store and compose functions convert by
 * that form. The table, the form switch and the offset formula share one index order, so moving an
 * entry means changing the other two.
 */
#include "transfer/HeaderParams.h"

#include "ByteOrder.h"
#include "transfer/IntensityCodes.h"

using namespace qzplatform;

const std::array<uint8_t, HEADER_PARAM_COUNT> HeaderParamIds = {
    11, 4,  12, 6,  1,  2,  32, 33, 14, 13, 34, 35, 36, 3,  37, 38, 39,  40, 5,  0,  41, 42, 43,  44,
    45, 46, 47, 48, 22, 23, 24, 25, 26, 27, 21, 7,  8,  9,  10, 20, 18,  19, 67, 15, 68, 53, 55,  69,
    70, 72, 73, 74, 79, 80, 81, 82, 83, 86, 87, 88, 89, 90, 91, 85, 100, 92, 93, 94, 95, 96, 104,
};

HeaderParamForm HeaderParamFormOf(int16_t index)
{
    switch (index) {
    case 19: return HeaderParamForm::Intensity;
    case 28:
    case 30:
    case 32:
    case 35:
    case 37: return HeaderParamForm::LowByte;
    case 29:
    case 31:
    case 33:
    case 36:
    case 38: return HeaderParamForm::HighPart;
    case 63: return HeaderParamForm::Bits16;
    case 65:
    case 66:
    case 67:
    case 68:
    case 69: return HeaderParamForm::ReadOnly16;
    default: return HeaderParamForm::Word;
    }
}

// Index 30 gives 120 + 4 * 1 = 124 and so does 31, since the integer division pairs the two
// halves. The last index, 70, gives 268.
size_t HeaderParamOffset(int16_t index)
{
    // Settings 0..27 sit at 4 + 4k; the variant word (116) has no index; the five split
    // settings take two indexes each (28..38 on 120..140); from index 39 on, every index is
    // one setting again, four indexes behind its setting number.
    if (index <= 27) return 4 + 4 * static_cast<size_t>(index);
    if (index <= 33) return 120 + 4 * static_cast<size_t>((index - 28) / 2);
    // The one unsplit setting among the split ones; it breaks the pairing, so the next pairs count
    // from 35.
    if (index == 34) return 132;
    if (index <= 38) return 136 + 4 * static_cast<size_t>((index - 35) / 2);
    return 144 + 4 * static_cast<size_t>(index - 39);
}

void StoreHeaderParamBytes(int16_t index, int32_t value, uint8_t* header, bool smallModel)
{
    uint8_t* field = header + HeaderParamOffset(index);
    const uint32_t v = static_cast<uint32_t>(value);
    switch (HeaderParamFormOf(index)) {
    case HeaderParamForm::Word:
    case HeaderParamForm::LowByte: PutU32(field, v); break;
    // The low byte must be stored first: its PutU32 replaces the old field, and this step ORs in
    // the rest. 300 arrives as 44 and 1, giving 44 | 256 = 300.
    case HeaderParamForm::HighPart: PutU32(field, GetU32(field) | (v << 8)); break;
    case HeaderParamForm::Bits16:
    case HeaderParamForm::ReadOnly16: PutI32(field, static_cast<int16_t>(v)); break;
    case HeaderParamForm::Intensity: PutI32(field, IntensityIndexFor(static_cast<uint8_t>(v), smallModel)); break;
    }
}

int32_t ComposeHeaderParamBytes(int16_t index, const uint8_t* header, bool smallModel)
{
    const uint32_t f = GetU32(header + HeaderParamOffset(index));
    switch (HeaderParamFormOf(index)) {
    case HeaderParamForm::LowByte: return static_cast<int32_t>(f & 0xFFu);
    // The shift is unsigned, so -2 leaves as 0xFFFFFF, and the shift by 8 in the store restores
    // its sign.
    case HeaderParamForm::HighPart: return static_cast<int32_t>(f >> 8);
    case HeaderParamForm::Bits16:
    case HeaderParamForm::ReadOnly16: return static_cast<int32_t>(f & 0xFFFFu);
    case HeaderParamForm::Intensity: return IntensityCodeFor(static_cast<int32_t>(f), smallModel);
    case HeaderParamForm::Word: break;
    }
    return static_cast<int32_t>(f);
}
