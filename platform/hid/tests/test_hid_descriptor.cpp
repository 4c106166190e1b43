#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "HidPlatform.h"

using namespace qzplatform;

namespace {

// Vendor page 0xFF00, usage 1, one 64-byte input and one 64-byte output report, no report ids.
const uint8_t kVendorDescriptor[] = {
    0x06, 0x00, 0xFF,                                      // usage page 0xFF00
    0x09, 0x01,                                            // usage 1
    0xA1, 0x01,                                            // collection (application)
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40,  // logical 0..255, size 8, count 64
    0x09, 0x01, 0x81, 0x02,                                // input
    0x09, 0x01, 0x91, 0x02,                                // output
    0xC0,
};

}  // namespace

TEST(HidDescriptor, VendorInterfaceLengthsCountTheReportIdByte)
{
    HidDescriptorSummary s;
    ASSERT_TRUE(ParseHidReportDescriptor(kVendorDescriptor, sizeof kVendorDescriptor, s));
    EXPECT_EQ(s.usagePage, 0xFF00);
    EXPECT_EQ(s.usage, 1);
    EXPECT_EQ(s.inputReportLength, 65);
    EXPECT_EQ(s.outputReportLength, 65);
    EXPECT_EQ(s.featureReportLength, 0);
}

TEST(HidDescriptor, NumberedReportsTakeTheLongestAndPushPopRestoresGlobals)
{
    const uint8_t d[] = {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,              // generic desktop, keyboard
        0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x00,  // id 1: 8 bytes in
        0xA4,                                            // push
        0x85, 0x02, 0x75, 0x01, 0x95, 0x05, 0x91, 0x02,  // id 2: 5 bits out
        0x75, 0x03, 0x95, 0x01, 0x91, 0x01,              // 3 bits padding out
        0xB4,                                            // pop: id 1, size 8, count 8
        0x81, 0x00,                                      // id 1: 8 more bytes in
        0xC0,
    };
    HidDescriptorSummary s;
    ASSERT_TRUE(ParseHidReportDescriptor(d, sizeof d, s));
    EXPECT_EQ(s.usagePage, 0x01);
    EXPECT_EQ(s.usage, 0x06);
    EXPECT_EQ(s.inputReportLength, 17);
    EXPECT_EQ(s.outputReportLength, 2);
}

TEST(HidDescriptor, MalformedDescriptorsAreRefused)
{
    const uint8_t truncated[] = {0x06, 0x00};  // item longer than the data
    const uint8_t unbalanced[] = {0xA1, 0x01, 0xC0, 0xC0};
    const uint8_t popEmpty[] = {0xB4};
    HidDescriptorSummary s;
    EXPECT_FALSE(ParseHidReportDescriptor(truncated, sizeof truncated, s));
    EXPECT_FALSE(ParseHidReportDescriptor(unbalanced, sizeof unbalanced, s));
    EXPECT_FALSE(ParseHidReportDescriptor(popEmpty, sizeof popEmpty, s));
}

TEST(HidDescriptor, HelloPacketRoundTripsAndRejectsBadLengths)
{
    HidInterfaceInfo in;
    in.usagePage = 0xFF00;
    in.usage = 1;
    in.inputReportLength = 65;
    in.outputReportLength = 65;
    in.productString = u"QZ Talvo 9";
    auto bytes = EncodeDevsimHello(in);
    HidInterfaceInfo out;
    ASSERT_TRUE(DecodeDevsimHello(bytes.data(), bytes.size(), out));
    EXPECT_EQ(out.usagePage, 0xFF00);
    EXPECT_EQ(out.inputReportLength, 65);
    EXPECT_EQ(out.productString, u"QZ Talvo 9");
    EXPECT_FALSE(DecodeDevsimHello(bytes.data(), bytes.size() - 1, out));
    bytes[0] = 'X';
    EXPECT_FALSE(DecodeDevsimHello(bytes.data(), bytes.size(), out));
}

TEST(HidRaw, EnumerationListsEachPathOnce)
{
    // Whatever this machine has (often nothing): each path once, lengths from its descriptor.
    ::unsetenv("QZ_DEVSIM");
    const auto list = EnumerateHidInterfaces();
    std::set<std::string> paths;
    for (const auto& info : list) {
        EXPECT_FALSE(info.path.empty());
        EXPECT_TRUE(paths.insert(info.path).second) << info.path;
    }
}
