#include "setup/SetupGeometry.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

double HundredthsOfDegreeToRadians(double a) { return a * kPi * (1.0 / 180.0) * 0.01; }
double RadiansToDegrees(double r) { return r * 180.0 * (1.0 / kPi); }

bool Within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// The three results as the header may take them: finite, whole hundredths within the ranges.
bool ResultsValid(double refAngle90, double vertDistance, double refToolLength)
{
    return Within(refAngle90, -SETUP_REF_ANGLE_LIMIT, SETUP_REF_ANGLE_LIMIT) &&
           Within(vertDistance, SETUP_VERT_DISTANCE_MIN, SETUP_VERT_DISTANCE_MAX) &&
           Within(refToolLength, -SETUP_TOOL_LENGTH_LIMIT, SETUP_TOOL_LENGTH_LIMIT);
}

int32_t Fail(int32_t& error)
{
    error = SETUP_GEOMETRY_ERROR;
    return 0;
}

struct Tool {
    double angle;
    double length;
};

}  // namespace

double RoundTo(double x, uint8_t digits)
{
    double p = 1.0;
    for (uint8_t i = 0; i < digits; ++i) p *= 10.0;
    const double y = x * p;
    const double r = y >= 0 ? std::floor(y + 0.5) : std::ceil(y - 0.5);
    return r / p;
}

int32_t CalcRefAngle3Tool(int32_t a1, int32_t a2, int32_t a3, int32_t l1, int32_t l2, int32_t l3, int32_t& refAngle90,
                          int32_t& vertDistance, int32_t& refToolLength, int32_t& error)
{
    error = 0;
    const Tool t1{double(a1), double(l1)}, t2{double(a2), double(l2)}, t3{double(a3), double(l3)};
    // Shortest, middle, longest; tools 1 and 2 of equal length keep their order, tool 3 goes
    // before a tool of its length.
    const Tool& lower = l1 > l2 ? t2 : t1;
    const Tool& upper = l1 > l2 ? t1 : t2;
    Tool s, m, g;
    if (t3.length > upper.length) {
        s = lower, m = upper, g = t3;
    } else if (t3.length > lower.length) {
        s = lower, m = t3, g = upper;
    } else {
        s = t3, m = lower, g = upper;
    }

    const double tan1 = std::tan(HundredthsOfDegreeToRadians(s.angle - m.angle));
    const double tan2 = std::tan(HundredthsOfDegreeToRadians(m.angle - g.angle));
    const double d1 = m.length - s.length;
    const double d2 = g.length - m.length;
    const double gden = tan1 * (d1 + d2) * tan2;
    if (gden == 0.0) return Fail(error);
    const double n = tan1 * d2 - tan2 * d1;
    const double x = n / gden;
    // The correction angle carries exactly two decimals; its hundredths are taken as the nearest
    // whole number (a product like 100 * -1.15 lies just beside the integer).
    const double c = RoundTo(RadiansToDegrees(std::atan(x)), 2);
    const double ra = m.angle + std::llround(100.0 * c);
    const double o = std::pow(tan1 * tan2 * (d1 + d2), 2) + std::pow(tan1 * d2 - tan2 * d1, 2);
    if (o == 0.0) return Fail(error);
    const double v = tan1 * tan2 * (tan1 + tan2) * (d1 + d2) * d1 * d2 / o;
    const double vd = RoundTo(v, 0);
    const double rtl = m.length - RoundTo(v * x, 0);
    if (!std::isfinite(x) || !ResultsValid(ra, vd, rtl)) return Fail(error);
    refAngle90 = int32_t(ra);
    vertDistance = int32_t(vd);
    refToolLength = int32_t(rtl);
    return 1;
}

int32_t CalcRefAngleM1(int32_t a, int32_t l, int32_t vertDistance, int32_t refToolLength, int32_t& refAngle90,
                       int32_t& error)
{
    error = 0;
    const double q = double(l) - double(refToolLength);
    if (vertDistance == 0) return Fail(error);
    const double h = 100.0 * RadiansToDegrees(std::atan(q / double(vertDistance)));
    const double ra = double(a) + RoundTo(h, 0);
    // The known values go to the header with the result: they must be valid there as well.
    if (!ResultsValid(ra, vertDistance, refToolLength)) return Fail(error);
    refAngle90 = int32_t(ra);
    return 1;
}

int32_t CalcRefAngleM2(int32_t a, int32_t d1, int32_t d2, int32_t d3, int32_t l, int32_t& refAngle90,
                       int32_t& vertDistance, int32_t& refToolLength, int32_t& error)
{
    error = 0;
    // A negative distance would describe a mirrored triangle and a wrong geometry.
    if (d1 <= 0 || d2 <= 0 || d3 < 0) return Fail(error);
    const double D1 = d1, D2 = d2, D3 = d3, L = l;
    const double P = D3 * D3 + D2 * D2 - D1 * D1;
    if (d3 == 0) return Fail(error);
    const double p = P / (2.0 * D3);  // foot of the height, from the corner of D2 and D3
    const double h2 = D1 * D1 - (D3 - p) * (D3 - p);
    if (h2 < 0) return Fail(error);
    const double H = std::sqrt(h2);
    const double vd = RoundTo(H, 0);
    const double q = L - p;
    const double rtl = RoundTo(q, 0);
    const double s = L - q;
    if (H == 0) return Fail(error);
    const double ra = double(a) + RoundTo(100.0 * RadiansToDegrees(std::atan(s / H)), 0);
    if (!ResultsValid(ra, vd, rtl)) return Fail(error);
    refAngle90 = int32_t(ra);
    vertDistance = int32_t(vd);
    refToolLength = int32_t(rtl);
    return 1;
}

double CalcToolLength(int32_t angle, double vertDistance, double refAngle, double refToolLength)
{
    const double e = double(angle) * 0.01;
    const double t = std::fabs(std::tan((refAngle - e) * kPi / 180.0) * vertDistance);
    return e > refAngle ? refToolLength - t : refToolLength + t;
}
