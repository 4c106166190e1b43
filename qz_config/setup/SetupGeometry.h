#pragma once
#include <cstdint>

// The reference geometry of the setup: where the tool axis lies relative to the scanner.
//
// The scanner turns about a pivot at the perpendicular distance VertDistance from the tool axis.
// RefToolLength is the tool length whose tip lies at the foot of that perpendicular, RefAngle90
// the scanner angle at which the wand points along it. A tool of length L is touched at
//     A = RefAngle90 - atan((L - RefToolLength) / VertDistance).
// Angles are hundredths of a degree, lengths hundredths of a millimetre (the header's units).
//
// The three calculations return 1 on success and 0 on failure; `error` is 0 on success and
// SETUP_GEOMETRY_ERROR on failure, and the out values count only on success. Besides the
// geometric failures (no solution) a calculation fails when an intermediate value is not finite
// or a result leaves the ranges the header accepts (SETUP_VERT_DISTANCE_MIN/MAX and so on), so
// the header never receives a wrapped or cut value.

constexpr int32_t SETUP_GEOMETRY_ERROR = 10;
constexpr int32_t SETUP_VERT_DISTANCE_MIN = 1;        // 0.01 mm
constexpr int32_t SETUP_VERT_DISTANCE_MAX = 1000000;  // 10000 mm
constexpr int32_t SETUP_REF_ANGLE_LIMIT = 36000;      // +-360 degrees
constexpr int32_t SETUP_TOOL_LENGTH_LIMIT = 1000000;  // +-10000 mm

// x rounded to `digits` decimals, halves away from zero.
double RoundTo(double x, uint8_t digits);

// All three values from three tools of different length and their taught angles.
int32_t CalcRefAngle3Tool(int32_t a1, int32_t a2, int32_t a3, int32_t l1, int32_t l2, int32_t l3, int32_t& refAngle90,
                          int32_t& vertDistance, int32_t& refToolLength, int32_t& error);

// RefAngle90 from one tool when VertDistance and RefToolLength are known.
int32_t CalcRefAngleM1(int32_t a, int32_t l, int32_t vertDistance, int32_t refToolLength, int32_t& refAngle90,
                       int32_t& error);

// All three values from one tool and three measured distances: d1 pivot to where the tool leaves
// its holder, d2 pivot to the tip, d3 along the tool between those two points. The distances
// form a triangle whose height over d3 is the vertical distance.
int32_t CalcRefAngleM2(int32_t a, int32_t d1, int32_t d2, int32_t d3, int32_t l, int32_t& refAngle90,
                       int32_t& vertDistance, int32_t& refToolLength, int32_t& error);

// The tool length (mm) that a measured angle gives: angle in hundredths of a degree, vertical
// distance in mm, reference angle in degrees, reference tool length in mm.
double CalcToolLength(int32_t angle, double vertDistance, double refAngle, double refToolLength);
