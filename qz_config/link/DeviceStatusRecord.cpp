/*
 * Converts the device status record between its 50 wire bytes and a struct, field by field, so the
 * struct's padding never reaches the wire. Decode and Encode share one set of fixed offsets and
 * must change together; Bytes runs Encode into an array of its own.
 */
#include "link/DeviceStatusRecord.h"

#include "ByteOrder.h"

using qzplatform::GetI32;
using qzplatform::GetU16;
using qzplatform::PutI32;
using qzplatform::PutU16;

// Reads b[0] to b[49] with no length check, so the caller must supply at least kSize bytes.
DeviceStatusRecord DeviceStatusRecord::Decode(const uint8_t* b)
{
    DeviceStatusRecord r;
    r.StateBits = b[0];
    r.ErrorBits = b[1];
    r.CurrentAngle = GetI32(b + 2);
    r.ObjectAngle = GetI32(b + 6);
    r.SelectedFunction = GetU16(b + 10);
    r.RunningFunction = GetU16(b + 12);
    r.ResultFunction = GetU16(b + 14);
    // Offsets follow the field widths without gaps: these four bytes fill 16 to 19, so
    // ResultCounter starts at 20.
    r.ResultObjectValue = GetI32(b + 16);
    r.ResultCounter = GetI32(b + 20);
    r.InputBits = GetU16(b + 24);
    r.OutputBits = b[26];
    r.DipSwitches = b[27];
    r.HexSwitches = GetU16(b + 28);
    r.CurrentValue = GetI32(b + 30);
    r.ObjectValue = GetI32(b + 34);
    r.ModuleFlags = GetU16(b + 38);
    r.StatusFlags = GetU16(b + 40);
    r.SecondObjectValue = GetI32(b + 42);
    r.TraceFunction = GetU16(b + 46);
    r.TraceState = b[48];
    r.Reserved = b[49];
    return r;
}

// Writes all 50 bytes, Reserved included, so b needs room for kSize.
void DeviceStatusRecord::Encode(uint8_t* b) const
{
    b[0] = StateBits;
    b[1] = ErrorBits;
    PutI32(b + 2, CurrentAngle);
    PutI32(b + 6, ObjectAngle);
    PutU16(b + 10, SelectedFunction);
    PutU16(b + 12, RunningFunction);
    PutU16(b + 14, ResultFunction);
    PutI32(b + 16, ResultObjectValue);
    PutI32(b + 20, ResultCounter);
    PutU16(b + 24, InputBits);
    b[26] = OutputBits;
    b[27] = DipSwitches;
    PutU16(b + 28, HexSwitches);
    PutI32(b + 30, CurrentValue);
    PutI32(b + 34, ObjectValue);
    PutU16(b + 38, ModuleFlags);
    PutU16(b + 40, StatusFlags);
    PutI32(b + 42, SecondObjectValue);
    PutU16(b + 46, TraceFunction);
    b[48] = TraceState;
    b[49] = Reserved;
}

std::array<uint8_t, DeviceStatusRecord::kSize> DeviceStatusRecord::Bytes() const
{
    std::array<uint8_t, kSize> b{};
    Encode(b.data());
    return b;
}
