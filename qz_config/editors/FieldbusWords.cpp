/*
 * Packs the dialog's fieldbus choices into option words and unpacks them again, by shifts and
 * masks without any shared state. The PROFIBUS side falls back on the previous word for a missing
 * choice, the DeviceNet side on zero. Two small tables translate the preposition intensity.
 */
#include "editors/FieldbusWords.h"

namespace {

// A negative value takes the field from the previous word: with shift 8 and mask 0xF, previous
// 0x3120 yields 0x100.
int32_t Field(int32_t value, int32_t previous, int shift, int32_t mask)
{
    const int32_t v = value < 0 ? (previous >> shift) & mask : value & mask;
    return v << shift;
}

}  // namespace

int32_t ComposeProfibusWord(const TProfibusOptions& o, int32_t previous)
{
    int32_t word = 0;
    word |= Field(o.Format, previous, 0, 1);
    word |= Field(o.NegativeValues, previous, 1, 1);
    // Range 2 sets both bits of the pair, range 1 only the lower one.
    if (o.ValueRange < 0)
        word |= previous & 0x0C;
    else if (o.ValueRange == 1)
        word |= 0x04;
    else if (o.ValueRange >= 2)
        word |= 0x0C;
    word |= Field(o.BankShifting, previous, 4, 0xF);
    word |= Field(o.Protocol, previous, 8, 0xF);
    word |= Field(o.UserData, previous, 12, 0xF);
    return word;
}

TProfibusOptions DecomposeProfibusWord(int32_t word)
{
    TProfibusOptions o;
    o.Format = word & 1;
    o.NegativeValues = (word >> 1) & 1;
    // Bit 3 alone decides for 2, whatever bit 2 holds.
    o.ValueRange = (word & 0x08) ? 2 : (word >> 2) & 1;
    o.BankShifting = (word >> 4) & 0xF;
    o.Protocol = (word >> 8) & 0xF;
    o.UserData = (word >> 12) & 0xF;
    return o;
}

void ComposeDeviceNetWords(const TDeviceNetOptions& o, int32_t* word, int32_t* baudRate)
{
    // A group without a selection contributes nothing.
    const int32_t format = o.Format < 0 ? 0 : o.Format & 3;
    const int32_t protocol = o.Protocol < 0 ? 0 : o.Protocol & 3;
    // Format 1, protocol 1 and baud index 2 give 0x02 + 0x08 + 0x80 + 0x800 + 0x01 = 0x88B, with
    // baud rate 1.
    int32_t w = 0;
    w |= format << 1;
    w |= protocol << 3;
    w |= protocol << 7;
    w |= protocol << 11;
    if (o.BaudIndex >= 1) {
        w |= 1;
        *baudRate = o.BaudIndex - 1;
    } else {
        *baudRate = 0;
    }
    *word = w;
}

TDeviceNetOptions DecomposeDeviceNetWords(int32_t word, int32_t baudRate)
{
    TDeviceNetOptions o;
    o.Format = (word >> 1) & 3;
    o.Protocol = (word >> 3) & 0xF;
    // Without bit 0 the stored baud rate is ignored and the list shows entry 0.
    o.BaudIndex = (word & 1) ? baudRate + 1 : 0;
    return o;
}

int32_t PrepositionCodeToIndex(int32_t code)
{
    switch (code) {
    case 1: return 0;
    case 2: return 1;
    case 0: return 2;
    case 9: return 3;
    default: return code;
    }
}

int32_t PrepositionIndexToCode(int32_t index)
{
    switch (index) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 0;
    case 3: return 9;
    default: return index;
    }
}
