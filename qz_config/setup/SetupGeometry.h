#pragma once
#include <cstdint>

// The reference geometry of the setup: where the tool axis lies relative to the scanner.

// The tool length (mm) that a measured angle gives: angle in hundredths of a degree, vertical
// distance in mm, reference angle in degrees, reference tool length in mm.
double CalcToolLength(int32_t angle, double vertDistance, double refAngle, double refToolLength);
