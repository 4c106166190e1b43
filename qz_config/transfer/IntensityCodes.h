#pragma once
// The intensity of a function (and the default intensity of new functions) is kept in the
// configuration as an index into the intensity lists; the device numbers the same
// intensities by its own code. The small model has four intensities, every other family eight.
#include <cstdint>

// Index -> device code for the given scale. Any index outside the scale gives code 0.
uint8_t IntensityCodeFor(int32_t index, bool smallModel);
// Device code -> index for the given scale.
int32_t IntensityIndexFor(uint8_t code, bool smallModel);

// The same under the family in force (FamilyFlag10 at the moment of the call).
uint8_t IntensityToDevice(int32_t index);
int32_t IntensityFromDevice(uint8_t code);
