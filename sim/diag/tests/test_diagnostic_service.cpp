// The simulated device's diagnostics, spoken to with raw messages.
#include <gtest/gtest.h>

#include "DeviceModel.h"
#include "diag/DiagnosticService.h"
#include "tests/RawMessages.h"

using namespace qzsim;
using qzsim::test::Ask;

namespace {

// Data byte k of the answer sits at reply byte 4 + k, so bytes 38 and 39 form a little-endian
// word. The two halves come from two separate requests.
uint16_t Module(DeviceModel& m) { return Ask(m, 0x21, {})[4 + 38] | Ask(m, 0x21, {})[4 + 39] << 8; }

DiagnosticService* Diag(DeviceModel& m) { return m.Extension<DiagnosticService>(); }

}  // namespace

TEST(DevsimErrorBuffer, AnswersEntriesUntilTheEndAndClears)
{
    DeviceModel m;
    Diag(m)->FillErrorBuffer(3, 2);
    // Bit 0x100 is bit 0 of the word's high byte.
    EXPECT_TRUE(Module(m) & 0x100) << "a new entry is flagged";
    for (uint8_t n = 0; n < 3; ++n) {
        const auto a = Ask(m, 0x2A, {0x18, n});
        EXPECT_EQ(a[2], 0x2A);
        EXPECT_EQ(a[4], 0x18);
        const SimErrorEntry e = MakeErrorEntry(GeneratedErrorEntry(n, 2));
        // The entry follows a seven-byte head in the reply, so byte 11 of the entry is reply byte
        // 18. Its top bit is expected on entries 0 and 2, not on 1.
        EXPECT_TRUE(std::equal(e.begin(), e.end(), a.begin() + 7)) << int(n);
        EXPECT_EQ(a[11 + 7] >> 7, n % 2 == 0 ? 1 : 0) << "power-on mark of entry " << int(n);
    }
    // This has to follow the loop, because reading the entries is what drops the flag seen above.
    EXPECT_FALSE(Module(m) & 0x100) << "the read ends the flag";
    // Index 3 is one past the last of three entries; the refusal carries 0x2A | 0x80 = 0xAA.
    const auto end = Ask(m, 0x2A, {0x18, 3});
    EXPECT_EQ(end[2], 0x2A | 0x80);
    EXPECT_EQ(end[4], 30);
    EXPECT_EQ(end[5], kSectionDevice);

    const auto clear = Ask(m, 0x4A, {0x18, 0});
    EXPECT_EQ(clear[2], 0x4A);
    // Byte 4 would be 0x18 (24) for a served entry, so 30 here means that even index 0 is gone.
    EXPECT_EQ(Ask(m, 0x2A, {0x18, 0})[4], 30);
    // Other information blocks are still served.
    EXPECT_EQ(Ask(m, 0x2A, {2})[2], 0x2A);
}

TEST(DevsimFieldbus, ProfibusWordsFollowTheFormatAndTheCurrentValue)
{
    DeviceModel m;
    m.Locked([](DeviceModel& d) {
        d.status().currentValue = 0x1234;
        return 0;
    });
    auto a = Ask(m, 0x2A, {7});
    EXPECT_EQ(a[5], 0);
    // 0x1234 goes out low byte first while the format byte is 0, and high byte first once it is 1.
    EXPECT_EQ(a[5 + 11], 0x34);
    EXPECT_EQ(a[5 + 12], 0x12);
    Diag(m)->SetProfibusBigEndian(true);
    a = Ask(m, 0x2A, {7});
    EXPECT_EQ(a[5], 1);
    EXPECT_EQ(a[5 + 11], 0x12);
    EXPECT_EQ(a[5 + 12], 0x34);
    EXPECT_EQ(a[5 + 1], 0x0A) << "output word 1 0x0A28 most significant byte first";
}

TEST(DevsimFieldbus, DeviceNetBlockCarriesSettingsAndTogglesActivity)
{
    DeviceModel m;
    DeviceNetSettings& s = Diag(m)->deviceNet();
    s.produced = 2;
    s.consumed = 1;
    s.macId = 33;
    s.baudIndex = 2;
    const auto a = Ask(m, 0x2A, {0x14});
    // The same request is sent twice because the activity bit can be seen only as a difference
    // between two answers.
    const auto b = Ask(m, 0x2A, {0x14});
    EXPECT_EQ(a[5] & 3, 3);
    EXPECT_NE(a[5] & 4, b[5] & 4) << "receive activity toggles";
    // The consumed size covers bits 7 to 10 and so crosses into the second byte. With 2 and 1 the
    // two fields give 2 << 3 | 1 << 7 = 0x90.
    const uint32_t config = a[9] | a[10] << 8;
    EXPECT_EQ((config >> 3) & 0xF, 2u);
    EXPECT_EQ((config >> 7) & 0xF, 1u);
    EXPECT_EQ(a[13], 33);
    EXPECT_EQ(a[14], 2);
}

TEST(DevsimDiagnostic, RecordingHoldsTheChosenSamplesAndExtremes)
{
    const auto r = MakeDiagnosticRecording(4000);
    // Eight head bytes and 4000 samples of 12 bytes each. Series A takes four bytes a sample, so
    // the next series starts at 8 + 16000 = 16008 and the one after it 8000 bytes later.
    ASSERT_EQ(r.size(), 48008u);
    EXPECT_EQ(r[2] | r[3] << 8, 4000);
    EXPECT_EQ(r[8 + 12 + 3], 0x80) << "series A sample 3 is the smallest 32-bit value";
    EXPECT_EQ(r[16008 + 6] | r[16008 + 7] << 8, 0x8000);
    EXPECT_EQ(r[24008 + 10] | r[24008 + 11] << 8, 0xFFFF);
    DeviceModel m;
    Diag(m)->SetDiagnosticSamples(1);
    EXPECT_EQ(m.memoryArea(2)[2], 1);
}
