// The logic container: byte sum, markers, the walk to the connected device's section, and the
// containers that are cut short.
#include "UpdateFixture.h"
#include "LinkFixture.h"
#include "update/LogicContainer.h"

namespace {

// A container of sections with the given lengths (versions major 1, minor 10 + index); the
// last byte of the last section balances the sum unless `sum` says otherwise.
std::string Container(const std::vector<size_t>& lengths, int sumOffset = 0, uint8_t second = 0xBB)
{
    // A section header has six bytes with length and version interleaved: length high, minor,
    // length low, major and two zeros. For a first section of 0x100 bytes that is 01 0A 00 01 00
    // 00. Lengths must fit in 16 bits.
    std::string c = {'D', char(second)};
    for (size_t i = 0; i < lengths.size(); ++i) {
        const size_t n = lengths[i];
        c += char(n >> 8);
        c += char(10 + i);
        c += char(n & 0xFF);
        c += char(1 + i);
        c += '\0';
        c += '\0';
        for (size_t k = 0; k < n; ++k) c += char(k * 3 + i);
    }
    uint8_t sum = 0;
    for (char ch : c) sum = uint8_t(sum + uint8_t(ch));
    // With an offset of 0 the whole file sums to 0 modulo 256; if the bytes so far sum to 0x10,
    // the added byte is 0xF0. An offset of 1 leaves a total of 1.
    c += char(uint8_t(0 - sum + sumOffset));  // one byte after the last section balances the sum
    return c;
}

// The reader takes the section from the type of the connected device, so these tests need a
// simulated device online as well as a file.
class LogicContainerOnDevice : public LinkFixture {
protected:
    qzsim::DeviceProfile Profile() override
    {
        auto p = qzsim::MakeProfile("standard");
        p.deviceType = deviceType;
        return p;
    }
    void SetUp() override
    {
        LinkFixture::SetUp();
        SetAppFolder(folder.Path());
        UpdateFixture_UseTexts();
    }
    void TearDown() override
    {
        LinkFixture::TearDown();
        // AppFolder outlives the fixture, so it is pointed away from this test's temporary folder.
        SetAppFolder("/nonexistent/");
    }
    static void UpdateFixture_UseTexts()
    {
        const char* app = std::getenv("QZ_APP_DIR");
        // A fatal assertion only leaves this helper, which must therefore return void; SetUp
        // itself goes on.
        ASSERT_TRUE(app);
        TextFolder = std::string(app) + "/TEXTE_UNI/ENGLISH/";
    }
    int Read(const std::string& bytes, uint32_t& offset, uint32_t& length, int& major, int& minor)
    {
        WriteBytes(folder.Path() + "QZ9_Logic/Logic_1.bin", bytes);
        return ReadLogicContainer(folder.Path() + "QZ9_Logic/Logic_1.bin", offset, length, major, minor);
    }
    uint32_t deviceType = 0x21;
    TempFolder folder;
    ScriptedPrompts prompts;
};

TEST(ByteSum, OfTheWholeFile)
{
    TempFolder folder;
    // The sum counts modulo 256: 01 FF is 256 and passes, 01 FE is 255 and gives 45, and 256 bytes
    // of 1 pass again. An empty file also counts as balanced.
    for (const auto& [bytes, code] : std::vector<std::pair<std::string, int>>{{"", 0},
                                                                              {std::string("\x01\xFF", 2), 0},
                                                                              {std::string("\x01\xFE", 2), 45},
                                                                              {std::string(256, '\x01'), 0}}) {
        WriteBytes(folder.Path() + "f", bytes);
        std::FILE* f = std::fopen((folder.Path() + "f").c_str(), "rb");
        ASSERT_TRUE(f);
        // Moving one byte forward proves that the function rewinds first. Summing 01 FF from here
        // would see only FF and give 45.
        std::fgetc(f);
        EXPECT_EQ(ByteSumOfFile(f), code) << bytes.size();
        EXPECT_EQ(std::ftell(f), 0);  // back at its start
        std::fclose(f);
    }
}

TEST_F(LogicContainerOnDevice, SectionOfTheDevicesType)
{
    uint32_t offset = 0, length = 0;
    int major = 0, minor = 0;
    // Type 0x21 is section 2: 2 + 6 + 0x100 + 6 + 0x200 + 6.
    ASSERT_EQ(Read(Container({0x100, 0x200, 0x30, 5}), offset, length, major, minor), 0);
    // The offset points at the section's data, behind its header. The version follows from index
    // 2: major 1 + 2 and minor 10 + 2.
    EXPECT_EQ(offset, 788u);
    EXPECT_EQ(length, 0x30u);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 12);
    // A section of length 0 is valid and points at the next header.
    ASSERT_EQ(Read(Container({0, 0, 0, 7}), offset, length, major, minor), 0);
    EXPECT_EQ(offset, 20u);
    EXPECT_EQ(length, 0u);
}

TEST_F(LogicContainerOnDevice, DamagedContainers)
{
    // The cut header keeps two whole sections, 2 + 10 + 10 bytes, and only two bytes of the third
    // header. In the last case the third header announces 0x01FF = 511 bytes, but no section data
    // follows.
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"sum 1", Container({4, 4, 4}, 1), 45},
        {"second marker", Container({4, 4, 4}, 0, 0xBC), 46},
        {"header cut short", Container({4, 4}).substr(0, 2 + 10 + 10) + std::string("\x01\x02", 2), 44},
        {"data past the end",
         std::string("D\xBB\x00\x00\x00\x00\x00\x00", 8) + std::string("\x00\x00\x00\x00\x00\x00", 6) +
             std::string("\x01\x00\xFF\x00\x00\x00", 6),
         44},
    };
    // The sums of the hand-made ones are balanced here.
    for (auto& c : cases) {
        // The cases for 45 and 46 already have the sum they need. An unbalanced sum in the others
        // could be reported as 45 and hide the structural error. The added byte does not complete
        // the header or the data.
        if (c.code != 44) continue;
        uint8_t sum = 0;
        for (char ch : c.bytes) sum = uint8_t(sum + uint8_t(ch));
        if (sum != 0) c.bytes += char(uint8_t(0 - sum));
    }
    for (const auto& c : cases) {
        uint32_t offset = 9, length = 9;
        int major = 0, minor = 0;
        EXPECT_EQ(Read(c.bytes, offset, length, major, minor), c.code) << c.name;
    }
    uint32_t offset, length;
    int major, minor;
    EXPECT_EQ(ReadLogicContainer(folder.Path() + "QZ9_Logic/Logic_none.bin", offset, length, major, minor), 41);
}

class LogicContainerUnknownType : public LogicContainerOnDevice {
protected:
    qzsim::DeviceProfile Profile() override
    {
        auto p = qzsim::MakeProfile("standard");
        p.deviceType = 0x30;
        return p;
    }
};

TEST_F(LogicContainerUnknownType, NoSectionWithoutOpeningTheFile)
{
    uint32_t offset, length;
    int major, minor;
    // The same missing file gives 41 for a known type, so 48 shows that the type is checked before
    // the file is opened. The outputs stay unset here and are not read.
    EXPECT_EQ(ReadLogicContainer(folder.Path() + "QZ9_Logic/Logic_none.bin", offset, length, major, minor), 48);
}

}  // namespace
