#pragma once
// The device's status record, as a status answer carries it.
#include <array>
#include <cstddef>
#include <cstdint>

// The 50-byte status record of a status answer, field by field (little-endian, packed).
struct DeviceStatusRecord {
    uint8_t StateBits = 0;
    uint8_t ErrorBits = 0;
    int32_t CurrentAngle = 0;
    int32_t ObjectAngle = 0;
    uint16_t SelectedFunction = 0;
    uint16_t RunningFunction = 0;
    uint16_t ResultFunction = 0;
    int32_t ResultObjectValue = 0;
    int32_t ResultCounter = 0;
    uint16_t InputBits = 0;
    uint8_t OutputBits = 0;
    uint8_t DipSwitches = 0;
    uint16_t HexSwitches = 0;
    int32_t CurrentValue = 0;
    int32_t ObjectValue = 0;
    uint16_t ModuleFlags = 0;
    uint16_t StatusFlags = 0;
    int32_t SecondObjectValue = 0;
    uint16_t TraceFunction = 0;
    uint8_t TraceState = 0;
    uint8_t Reserved = 0;

    static constexpr size_t kSize = 50;
    static DeviceStatusRecord Decode(const uint8_t* bytes);
    void Encode(uint8_t* bytes) const;
    std::array<uint8_t, kSize> Bytes() const;
};
