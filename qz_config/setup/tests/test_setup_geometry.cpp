// The setup geometry: rounding, the three calculations against the device's forward model, the
// failures and the guards that keep wrapped or cut values out of the header.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "setup/SetupGeometry.h"

namespace {

TEST(RoundTo, HalvesGoAwayFromZero)
{
    struct Row {
        double x;
        uint8_t digits;
        double expected;
    };
    // The digit count is converted to int for the message because a stream would print a uint8_t
    // as a character.
    for (const Row& r : {Row{2.5, 0, 3}, Row{-2.5, 0, -3}, Row{0.125, 2, 0.13}, Row{-0.125, 2, -0.13},
                         Row{2.4999, 0, 2}, Row{-33.6901, 2, -33.69}, Row{0.0, 2, 0.0}})
        EXPECT_DOUBLE_EQ(RoundTo(r.x, r.digits), r.expected) << r.x << " to " << int(r.digits);
}

// Three tools, a result and how far each value may lie from it (hundredths): the first rows
// are exact, the ones from a forward model carry the error of angles taught to 0.01 degree.
struct ThreeToolRow {
    const char* what;
    // Entries with the same index belong together: angle[i] was taught with the tool of length[i].
    // Both are in hundredths.
    std::array<int32_t, 3> angle, length;
    int32_t refAngle90, vertDistance, refToolLength, tolerance;
};

// In these rows a taught angle is the reference angle minus atan((length - reference length) /
// distance). In the worked example the 80 mm tool gives 90 + atan(20 / 50) = 111.80 degrees and
// the 130 mm tool 90 - atan(30 / 50) = 59.04.
const ThreeToolRow kThreeTool[] = {
    {"worked example", {11180, 9000, 5904}, {8000, 10000, 13000}, 9000, 5001, 10000, 0},
    {"correction of -33.69 degrees", {14813, 12869, 7657}, {8000, 10000, 13000}, 9500, 3000, 12000, 0},
    // The correction angle -2.07 degrees is -207 hundredths; cut toward zero it would be -206.
    {"correction rounded, never cut", {9935, 9367, 8230}, {9000, 10000, 12000}, 9160, 10005, 10362, 0},
    // From the model VD 30 mm, RA -20 degrees, RTL -50 mm: negative lengths and angles.
    {"negative lengths", {2500, -3843, -8343}, {-8000, -4000, 1000}, -2000, 3000, -5000, 0},
    // VD 600 mm, RA 95 degrees, RTL 700 mm: squared distances far above 2^31 hundredths.
    {"long tools", {11343, 9976, 7657}, {50000, 65000, 90000}, 9500, 60000, 70000, 30},
    // VD 480 mm, RA 120 degrees, RTL 300 mm: tools on both sides of the perpendicular's foot.
    {"both sides of the foot", {14262, 8799, 6866}, {10000, 60000, 90000}, 12000, 48000, 30000, 15},
};

TEST(CalcRefAngle3Tool, SolvesTheGeometryInEveryRowOrder)
{
    for (const ThreeToolRow& r : kThreeTool) {
        // next_permutation reaches all six orders only when it starts from the sorted one; it
        // returns false once it wraps round, which ends the loop.
        std::array<int, 3> order = {0, 1, 2};
        do {
            // The error starts at -1 so that the check for 0 proves the solver wrote it.
            int32_t ra = 0, vd = 0, rtl = 0, error = -1;
            const auto& a = r.angle;
            const auto& l = r.length;
            // Angles and lengths go through the same order, so each tool keeps its own angle while
            // the rows change places.
            ASSERT_EQ(CalcRefAngle3Tool(a[order[0]], a[order[1]], a[order[2]], l[order[0]], l[order[1]], l[order[2]],
                                        ra, vd, rtl, error),
                      1)
                << r.what;
            EXPECT_EQ(error, 0);
            // A row with a tolerance allows the angle 0.03 degrees whatever the tolerance is,
            // since that figure is meant for the lengths; a row with tolerance 0 must match
            // exactly.
            EXPECT_NEAR(ra, r.refAngle90, r.tolerance ? 3 : 0) << r.what;
            EXPECT_NEAR(vd, r.vertDistance, r.tolerance) << r.what;
            EXPECT_NEAR(rtl, r.refToolLength, r.tolerance) << r.what;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(CalcRefAngle3Tool, FailsWithoutASolutionOrOutsideTheHeaderRanges)
{
    struct Row {
        const char* what;
        std::array<int32_t, 3> angle, length;
    };
    // The first five rows alter the angles or the lengths of the worked example. In the nearly
    // parallel row 0.01 degrees has to span 10000 mm, which would put the scanner about 57 million
    // mm away.
    const Row rows[] = {
        {"shortest and middle tool at one angle", {9000, 9000, 5904}, {8000, 10000, 13000}},
        {"middle and longest tool at one angle", {11180, 9000, 9000}, {8000, 10000, 13000}},
        {"all lengths equal", {11180, 9000, 5904}, {10000, 10000, 10000}},
        {"angles rising with the length: negative distance", {5904, 9000, 11180}, {8000, 10000, 13000}},
        {"shortest and longest tool at one angle: zero distance", {9000, 9500, 9000}, {8000, 10000, 13000}},
        {"nearly parallel rays: distance beyond 10000 mm", {9001, 9000, 8999}, {-1000000, 0, 1000000}},
        {"reference angle beyond 360 degrees", {35900, 35000, 34000}, {8000, 10000, 13000}},
    };
    for (const Row& r : rows) {
        // Here the error starts at 0, the success value, so a solver that fails without setting it
        // is noticed. The sevens appear only in the failure message; the test does not ask that
        // they stay untouched.
        int32_t ra = 7, vd = 7, rtl = 7, error = 0;
        EXPECT_EQ(CalcRefAngle3Tool(r.angle[0], r.angle[1], r.angle[2], r.length[0], r.length[1], r.length[2], ra, vd,
                                    rtl, error),
                  0)
            << r.what << ": " << ra << " " << vd << " " << rtl;
        EXPECT_EQ(error, SETUP_GEOMETRY_ERROR) << r.what;
    }
}

TEST(CalcRefAngleM1, SolvesTheReferenceAngleOrFails)
{
    struct Row {
        const char* what;
        int32_t a, l, vd, rtl;
        int32_t result, refAngle90;
    };
    // The expected angle is a + atan((l - rtl) / vd). For the worked example that is 90 + atan(20
    // / 50) = 111.80, and a tool shorter than the reference turns the sign, giving 68.20. The last
    // row reaches 371.80 and is refused. The value 1000001 is one hundredth past the limit of
    // 10000 mm.
    const Row rows[] = {
        {"worked example", 9000, 12000, 5000, 10000, 1, 11180},
        {"tool at the foot", 9000, 10000, 5000, 10000, 1, 9000},
        {"tool shorter than the reference", 9000, 8000, 5000, 10000, 1, 6820},
        {"long tools", 9000, 100000, 60000, 40000, 1, 13500},
        {"vertical distance 0", 9000, 12000, 0, 10000, 0, 0},
        {"negative vertical distance", 9000, 12000, -5000, 10000, 0, 0},
        {"vertical distance beyond 10000 mm", 9000, 12000, 1000001, 10000, 0, 0},
        {"reference tool length beyond 10000 mm", 9000, 12000, 5000, 1000001, 0, 0},
        {"reference angle beyond 360 degrees", 35000, 12000, 5000, 10000, 0, 0},
    };
    for (const Row& r : rows) {
        int32_t ra = 0, error = -1;
        EXPECT_EQ(CalcRefAngleM1(r.a, r.l, r.vd, r.rtl, ra, error), r.result) << r.what;
        EXPECT_EQ(error, r.result ? 0 : SETUP_GEOMETRY_ERROR) << r.what;
        // The angle is compared only after a success; a failed row says nothing about it.
        if (r.result) {
            EXPECT_EQ(ra, r.refAngle90) << r.what;
        }
    }
}

TEST(CalcRefAngleM2, SolvesTheTriangleOrFails)
{
    struct Row {
        const char* what;
        int32_t a, d1, d2, d3, l;
        int32_t result, refAngle90, vertDistance, refToolLength;
    };
    // D3 is the base of the triangle, and the foot lies (D2² + D3² - D1²) / (2 * D3) from the
    // tool's end. For 5, 5, 6 that is 3 mm, so the height is 4, the reference length 100 - 3 = 97
    // and the angle 90 + atan(3 / 4) = 126.87. With 5, 4, 3 the offset is 0 and the angle stays
    // 90. Sides 3, 2 and 5 lie flat, so the height is 0.
    const Row rows[] = {
        {"worked example", 9000, 500, 500, 600, 10000, 1, 12687, 400, 9700},
        {"foot at the corner", 9000, 500, 400, 300, 10000, 1, 9000, 400, 10000},
        // 500 mm sides: their squares in hundredths pass 2^31.
        {"distances above 463.41 mm", 9000, 50000, 50000, 60000, 100000, 1, 12687, 40000, 70000},
        {"D3 0", 9000, 500, 500, 0, 10000, 0, 0, 0, 0},
        {"no triangle", 9000, 100, 100, 500, 10000, 0, 0, 0, 0},
        {"height 0", 9000, 300, 200, 500, 10000, 0, 0, 0, 0},
        {"negative distance", 9000, -500, 500, 600, 10000, 0, 0, 0, 0},
        {"reference tool length beyond -10000 mm", 9000, 500, 500, 600, -1000000, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        int32_t ra = 0, vd = 0, rtl = 0, error = -1;
        EXPECT_EQ(CalcRefAngleM2(r.a, r.d1, r.d2, r.d3, r.l, ra, vd, rtl, error), r.result) << r.what;
        EXPECT_EQ(error, r.result ? 0 : SETUP_GEOMETRY_ERROR) << r.what;
        if (!r.result) continue;
        EXPECT_EQ(ra, r.refAngle90) << r.what;
        EXPECT_EQ(vd, r.vertDistance) << r.what;
        EXPECT_EQ(rtl, r.refToolLength) << r.what;
    }
}

TEST(CalcToolLength, InvertsTheModel)
{
    // The angle is in hundredths of a degree, the other arguments in whole millimetres and
    // degrees. At 80 degrees the ray leans 10 degrees from the perpendicular, so the length is 100
    // + 50 * tan(10°) = 108.816; at 100 degrees it is as much shorter.
    EXPECT_NEAR(CalcToolLength(8000, 50, 90, 100), 108.816, 0.001);
    EXPECT_DOUBLE_EQ(CalcToolLength(9000, 50, 90, 100), 100);
    EXPECT_NEAR(CalcToolLength(10000, 50, 90, 100), 91.184, 0.001);
}

}  // namespace
