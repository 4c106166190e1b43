#include "setup/SetupGeometry.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

double CalcToolLength(int32_t angle, double vertDistance, double refAngle, double refToolLength)
{
    const double e = double(angle) * 0.01;
    const double t = std::fabs(std::tan((refAngle - e) * kPi / 180.0) * vertDistance);
    return e > refAngle ? refToolLength - t : refToolLength + t;
}
