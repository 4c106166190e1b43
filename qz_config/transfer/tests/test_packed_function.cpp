// The packed function record: field positions, narrowing and sign rules, name handling.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "transfer/PackedFunctionRecord.h"

using namespace qzplatform;

namespace {

using Record = std::array<uint8_t, FUNCTION_RECORD_BYTES>;
using Packed = std::array<uint8_t, PACKED_FUNCTION_SIZE>;

// Offsets are in bytes. Every record field is a 32-bit word apart from the name, while the packed
// form narrows most of them.
void SetField(Record& r, size_t offset, int32_t v) { PutI32(r.data() + offset, v); }
int32_t Field(const Record& r, size_t offset) { return GetI32(r.data() + offset); }

// A record whose every field holds a distinct value that fits its wire width.
Record DistinctRecord()
{
    Record r{};
    SetField(r, FR_USED, 1);
    // All 16 name bytes are used and there is no terminator. The last four are lower case, so the
    // cut after 12 bytes is easy to see.
    std::memcpy(r.data() + FR_NAME, "ABCDEFGHIJKLmnop", 16);
    SetField(r, FR_MODE, 0x05);
    SetField(r, FR_RETURN_MODE, 0x03);
    SetField(r, FR_RETURN_VALUE, 0x1234);
    SetField(r, FR_FLAGS, 0x2F);
    SetField(r, FR_OBJECT_ANGLE, 0x11223344);
    SetField(r, FR_TEACH_ANGLE, 0x2345);
    SetField(r, FR_TOLERANCE, 0x3456);
    SetField(r, FR_INTENSITY, 3);  // code 4 on the eight-step scale
    // The four output functions are consecutive 32-bit words in the record, hence steps of 4, but
    // single bytes on the wire.
    SetField(r, FR_OUTPUT1 + 0, 0x0A);
    SetField(r, FR_OUTPUT1 + 4, 0x0B);
    SetField(r, FR_OUTPUT1 + 8, 0x0C);
    SetField(r, FR_OUTPUT1 + 12, 0x0D);
    SetField(r, FR_AREA1A + 0, 0x0111);
    SetField(r, FR_AREA1A + 4, 0x0222);
    SetField(r, FR_AREA1A + 8, 0x0333);
    SetField(r, FR_AREA1A + 12, 0x0444);
    SetField(r, FR_COUNTER, 0x55667788);
    SetField(r, FR_ALARM_LEVEL, 0x01020304);
    SetField(r, FR_NEXT, 0x0007);
    SetField(r, FR_NEXT_KO, 0x0009);
    SetField(r, FR_RETURN_MODE_KO, 0x01);
    // These 20 words are not packed. The value -1 lets the unpack test show that they come back as
    // 0.
    for (int k = 0; k < 20; ++k) SetField(r, FR_RESERVED_LINKS + 4 * k, -1);
    return r;
}

}  // namespace

TEST(PackedFunction, FieldPositionsOnTheWire)
{
    const Record r = DistinctRecord();
    Packed p;
    // The filler appears in the expected bytes just once, at offset 12, so any other byte that
    // packing skipped would show up as 0xEE.
    p.fill(0xEE);
    PackFunctionBytes(r.data(), p.data(), false);
    const Packed expected = {
        'A',  'B',  'C',  'D',  'E',  'F',  'G',  'H',  'I', 'J', 'K', 'L',  // name, first 12 bytes
        0xEE,                                                                // reserved byte untouched
        0x05,                                                                // mode
        0x03,                                                                // return mode
        0x34, 0x12,                                                          // return angle
        0x2F,                                                                // flags
        0x07, 0x00,                                                          // next function
        0x44, 0x33, 0x22, 0x11,                                              // object angle
        0x45, 0x23,                                                          // teach angle
        0x56, 0x34,                                                          // tolerance
        0x04,                                                                // intensity code of index 3
        0x88, 0x77, 0x66, 0x55,                                              // counter
        0x04, 0x03, 0x02, 0x01,                                              // alarm level
        0x0A, 0x0B, 0x0C, 0x0D,                                              // output functions 1..4
        0x11, 0x01, 0x22, 0x02, 0x33, 0x03, 0x44, 0x04,                      // area limits 1a..2b
        0x09, 0x00,                                                          // next function on KO
        0x01,                                                                // return mode on KO
    };
    // The fields add up to 52 bytes without gaps apart from the reserved byte. Inserting or
    // widening one moves all that follow it.
    EXPECT_EQ(p, expected);
}

TEST(PackedFunction, UnpackRestoresFieldsAndMarksUsed)
{
    Record r = DistinctRecord();
    Packed p{};
    PackFunctionBytes(r.data(), p.data(), false);
    Record back;
    // The pattern proves that unpacking writes the complete record, including the name tail and
    // the reserved links, and does not rely on a cleared target.
    back.fill(0x5A);
    UnpackFunctionBytes(p.data(), back.data(), false);

    Record expected = r;
    std::memset(expected.data() + FR_NAME + 12, 0, 4);  // name cut to 12 and terminated
    for (int k = 0; k < 20; ++k) SetField(expected, FR_RESERVED_LINKS + 4 * k, 0);
    EXPECT_EQ(back, expected);
}

// Narrowing and sign rules, field by field: value in the record, bytes on the wire,
// value after unpacking.
struct NarrowCase {
    // One field's way through pack and unpack. The length of wire also sets how many packed bytes
    // are compared, so it must match the field's width; unpacked is the value expected in the
    // record afterwards.
    const char* what;
    size_t recordOffset;
    size_t packedOffset;
    int32_t value;
    std::vector<uint8_t> wire;
    int32_t unpacked;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name. Without it a
// failing parameter would be shown as raw bytes.
void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.what; }

class PackedFunctionNarrowing : public testing::TestWithParam<NarrowCase> {};

TEST_P(PackedFunctionNarrowing, WireAndBack)
{
    const NarrowCase& c = GetParam();
    // Only the tested field is non-zero.
    Record r{};
    SetField(r, c.recordOffset, c.value);
    Packed p{};
    PackFunctionBytes(r.data(), p.data(), false);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + c.packedOffset, p.begin() + c.packedOffset + c.wire.size()), c.wire)
        << c.what;
    Record back{};
    UnpackFunctionBytes(p.data(), back.data(), false);
    EXPECT_EQ(Field(back, c.recordOffset), c.unpacked) << c.what;
}

// Signed fields take the low 16 bits and extend the sign: 36000 is 0x8CA0 and returns as 36000 -
// 65536 = -29536, while 70000 keeps 0x1170 = 4464. Tolerance is unsigned, so -1 returns as 65535.
// One-byte fields are unsigned too: 300 returns as 300 - 256 = 44, and -1 as 255. Object angle,
// counter and alarm level keep all 32 bits. Outputs advance by 1 packed byte and area limits by 2,
// against 4 in the record.
INSTANTIATE_TEST_SUITE_P(
    Rules, PackedFunctionNarrowing,
    testing::Values(
        NarrowCase{"special mode 128", FR_MODE, PFR_MODE, 128, {0x80}, 128},
        NarrowCase{"special mode 131", FR_MODE, PFR_MODE, 131, {0x83}, 131},
        NarrowCase{"mode 256 keeps low bits", FR_MODE, PFR_MODE, 256, {0x00}, 0},
        NarrowCase{"mode -1 comes back unsigned", FR_MODE, PFR_MODE, -1, {0xFF}, 255},
        NarrowCase{"return mode -1", FR_RETURN_MODE, PFR_RETURN_MODE, -1, {0xFF}, 255},
        NarrowCase{"return angle negative", FR_RETURN_VALUE, PFR_RETURN_ANGLE, -100, {0x9C, 0xFF}, -100},
        NarrowCase{"return angle 36000 wraps", FR_RETURN_VALUE, PFR_RETURN_ANGLE, 36000, {0xA0, 0x8C}, -29536},
        NarrowCase{"flags bits 8..31 dropped", FR_FLAGS, PFR_FLAGS, 0x1234D0, {0xD0}, 0xD0},
        NarrowCase{"next function none", FR_NEXT, PFR_NEXT, -1, {0xFF, 0xFF}, -1},
        NarrowCase{"next function -32768", FR_NEXT, PFR_NEXT, -32768, {0x00, 0x80}, -32768},
        NarrowCase{"object angle negative",
                   FR_OBJECT_ANGLE,
                   PFR_OBJECT_ANGLE,
                   -123456789,
                   {0xEB, 0x32, 0xA4, 0xF8},
                   -123456789},
        NarrowCase{"teach angle 36000", FR_TEACH_ANGLE, PFR_TEACH_ANGLE, 36000, {0xA0, 0x8C}, -29536},
        NarrowCase{"teach angle 70000 keeps low 16", FR_TEACH_ANGLE, PFR_TEACH_ANGLE, 70000, {0x70, 0x11}, 4464},
        NarrowCase{"tolerance -1 unsigned", FR_TOLERANCE, PFR_TOLERANCE, -1, {0xFF, 0xFF}, 65535},
        NarrowCase{"tolerance 65536", FR_TOLERANCE, PFR_TOLERANCE, 65536, {0x00, 0x00}, 0},
        NarrowCase{"counter INT_MIN", FR_COUNTER, PFR_COUNTER, INT32_MIN, {0x00, 0x00, 0x00, 0x80}, INT32_MIN},
        NarrowCase{"alarm level -1", FR_ALARM_LEVEL, PFR_ALARM_LEVEL, -1, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        NarrowCase{"output 1 -1", FR_OUTPUT1, PFR_OUTPUT1, -1, {0xFF}, 255},
        NarrowCase{"output 2 300", FR_OUTPUT1 + 4, PFR_OUTPUT1 + 1, 300, {0x2C}, 44},
        NarrowCase{"output 3", FR_OUTPUT1 + 8, PFR_OUTPUT1 + 2, 14, {0x0E}, 14},
        NarrowCase{"output 4", FR_OUTPUT1 + 12, PFR_OUTPUT1 + 3, 255, {0xFF}, 255},
        NarrowCase{"area 1a bit 15", FR_AREA1A, PFR_AREA1A, 49153, {0x01, 0xC0}, -16383},
        NarrowCase{"area 1b negative", FR_AREA1A + 4, PFR_AREA1A + 2, -2, {0xFE, 0xFF}, -2},
        NarrowCase{"area 2a", FR_AREA1A + 8, PFR_AREA1A + 4, 32767, {0xFF, 0x7F}, 32767},
        NarrowCase{"area 2b special code", FR_AREA1A + 12, PFR_AREA1A + 6, 0xC003, {0x03, 0xC0}, -16381},
        NarrowCase{"next on KO none", FR_NEXT_KO, PFR_NEXT_KO, -1, {0xFF, 0xFF}, -1},
        NarrowCase{"return mode on KO -1", FR_RETURN_MODE_KO, PFR_RETURN_MODE_KO, -1, {0xFF}, 255}));

TEST(PackedFunction, AllZeroRecordUnpacksAsUsedFunctionZero)
{
    const Packed p{};
    for (bool small : {false, true}) {
        Record back;
        back.fill(0x77);
        UnpackFunctionBytes(p.data(), back.data(), small);
        Record expected{};
        // The used mark is not on the wire, so unpacking sets it to 1 even when all input is zero.
        // A caller cannot recognise an empty function from the packed bytes.
        SetField(expected, FR_USED, 1);
        EXPECT_EQ(back, expected) << "small model " << small;
    }
}

TEST(PackedFunction, NameRules)
{
    struct Case {
        // Each literal must supply at least 16 bytes, because the test copies that many. The
        // written zeros and the implicit terminator count towards them.
        const char* name16;  // the 16 record bytes
        const char* wire12;  // expected 12 wire bytes
        const char* back;    // name after unpacking (terminated)
    };
    const Case cases[] = {
        {"TWELVECHARSX\0\0\0\0", "TWELVECHARSX", "TWELVECHARSX"},
        {"FIFTEENCHARSABC\0", "FIFTEENCHARS", "FIFTEENCHARS"},
        {"ab\0garbage!!\0\0\0\0", "ab\0garbage!!", "ab"},
    };
    for (const Case& c : cases) {
        Record r{};
        std::memcpy(r.data() + FR_NAME, c.name16, 16);
        Packed p{};
        PackFunctionBytes(r.data(), p.data(), false);
        // Compared with memcmp because the third name has a zero inside: packing copies 12 raw
        // bytes and does not stop at the terminator.
        EXPECT_EQ(0, std::memcmp(p.data(), c.wire12, 12)) << c.back;
        Record back{};
        UnpackFunctionBytes(p.data(), back.data(), false);
        EXPECT_STREQ(reinterpret_cast<const char*>(back.data() + FR_NAME), c.back);
        // A name of 12 characters fills its whole wire field, so the terminator can only come from
        // unpacking, which writes it at position 12.
        EXPECT_EQ(back[FR_NAME + 12], 0);
        // The bytes behind an early terminator come back too. Reading the name as a C string gives
        // "ab", but comparing raw bytes would still see the rest.
        EXPECT_EQ(0, std::memcmp(back.data() + FR_NAME, c.wire12, 12));
    }
}

TEST(PackedFunction, ReservedByteIgnoredBothWays)
{
    Record r = DistinctRecord();
    Packed a{}, b{};
    a[PFR_RESERVED] = 0x00;
    b[PFR_RESERVED] = 0xA5;
    // Both buffers get the same record, and packing keeps the differing reserved bytes. Equal
    // unpacked records then show that the byte is not read either.
    PackFunctionBytes(r.data(), a.data(), false);
    PackFunctionBytes(r.data(), b.data(), false);
    EXPECT_EQ(a[PFR_RESERVED], 0x00);
    EXPECT_EQ(b[PFR_RESERVED], 0xA5);
    Record ra{}, rb{};
    UnpackFunctionBytes(a.data(), ra.data(), false);
    UnpackFunctionBytes(b.data(), rb.data(), false);
    EXPECT_EQ(ra, rb);
}

TEST(PackedFunction, IntensityFollowsTheScale)
{
    // Index 2 is code 3 with eight intensities and code 5 on the small model.
    Record r{};
    SetField(r, FR_INTENSITY, 2);
    Packed p8{}, p4{};
    PackFunctionBytes(r.data(), p8.data(), false);
    // The same record gives different bytes depending on the last argument, so pack and unpack
    // must be called with the same scale to get the index back.
    PackFunctionBytes(r.data(), p4.data(), true);
    EXPECT_EQ(p8[PFR_INTENSITY], 3);
    EXPECT_EQ(p4[PFR_INTENSITY], 5);
    // Code 9 reads as index 8 on the eight-step scale and is packed again as code 0.
    Packed in{};
    in[PFR_INTENSITY] = 9;
    Record back{};
    UnpackFunctionBytes(in.data(), back.data(), false);
    EXPECT_EQ(Field(back, FR_INTENSITY), 8);
    Packed out{};
    PackFunctionBytes(back.data(), out.data(), false);
    EXPECT_EQ(out[PFR_INTENSITY], 0);
}

TEST(PackedFunction, SourceRecordUnchanged)
{
    const Record r = DistinctRecord();
    Record copy = r;
    Packed p{};
    // Packed for the small model, index 3 becomes code 1. The converted value may only go to the
    // output, or a second pack of the same record would convert it again.
    PackFunctionBytes(copy.data(), p.data(), true);
    EXPECT_EQ(copy, r);
}
