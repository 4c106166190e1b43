// The link's texts from the staged language files.
#include <gtest/gtest.h>

#include "link/DeviceIdentity.h"
#include "link/VersionCheck.h"
#include "texts/Texts.h"

namespace {

class LinkTextsTest : public ::testing::Test {
protected:
    std::string saved;
    void SetUp() override
    {
        // The folder is global state, so the old value is kept here and put back in TearDown.
        saved = TextFolder;
        TextFolder = std::string(QZ_APP_ROOT) + "/TEXTE_UNI/ENGLISH/";
    }
    void TearDown() override
    {
        TextFolder = saved;
        VersionFlags = 0;
    }
};

}  // namespace

TEST_F(LinkTextsTest, IoModuleTextByFlags)
{
    // 0x30 has bits 0x10 and 0x20 set, 0x10 only the first, and 0x0F neither, which gives the
    // dashes.
    EXPECT_EQ(GetIoModuleText(0x30), u"Yes");
    EXPECT_EQ(GetIoModuleText(0x10), u"I/O module");
    EXPECT_EQ(GetIoModuleText(0x0F), u"--------");
}

TEST_F(LinkTextsTest, CompatibilityTextsOfBothSides)
{
    VersionFlags = 0;
    EXPECT_EQ(GetCompatibilityText(1), u"Device not compared yet.");
    EXPECT_EQ(GetCompatibilityText(0), u"Data not compared yet.");
    // Six flags set at once: the argument picks the side, 1 for the device and 0 for the data.
    VersionFlags = 0x3F;
    EXPECT_EQ(GetCompatibilityText(1),
              u"The device is older than the program, and the last download to it was refused.");
    EXPECT_EQ(GetCompatibilityText(0), u"The data is newer than the program; part of its content was not taken over.");
}
