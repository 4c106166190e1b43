// The live status panel of the manual window, driven through the status decoding.
#include <QImage>
#include <QLabel>

#include "TextEdit.h"
#include "texts/ui/QtPrompts.h"

#include "ManualFixture.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "manual/ManualStatusDisplay.h"
#include "texts/ui/TImage.h"
#include "transfer/FunctionCommand.h"

namespace {

// Tests build DeviceStatusRecord values by hand and push them through the decoding with Apply.
// Tests that look at the LEDs then call StoreModuleFlags, which repeats the main loop's order:
// decode first, store the flags and colour the LEDs second. Because of that order the decoding
// still sees the IoModuleFlags of the preceding record, so a test that needs a given module state
// while decoding sets IoModuleFlags itself beforehand.
class ManualStatus : public ManualWindowBase {
protected:
    bool WithDevice() override { return false; }
    void SetUp() override
    {
        ManualWindowBase::SetUp();
        d->FormActivate();
        ActiveStatusBar = nullptr;
        WindowMode = 4;
    }
    // The decoding of one record while manual mode is in front.
    static void Apply(const DeviceStatusRecord& r) { ApplyStatusRecord(nullptr, r); }
    // The main loop's step after the decoding: the flags are stored, the LEDs coloured.
    static void StoreModuleFlags(const DeviceStatusRecord& r)
    {
        IoModuleFlags = r.ModuleFlags;
        emit StatusHub::Instance().ManualIoState(r);
    }
    // The lamp's canvas is 31 by 32 pixels, so (15, 16) lies in the middle of the circle.
    QRgb LampCentre() const { return d->IMG_OnlineState->Canvas().pixel(15, 16); }
    // A TColor holds red in its lowest byte and blue in the third, the reverse of QRgb, so the
    // bytes are taken apart: 0x0000FF becomes red 255, green 0, blue 0.
    static QRgb Rgb(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF).rgb(); }
};

TEST_F(ManualStatus, LedsFollowFamilyModuleAndFieldbusAsTabled)
{
    // Per LED group: lit colour (Y yellow, G light grey) and B (follows its bit) or O (always on).
    struct Case {
        const char* what;
        int f10, f40;
        bool module, fieldbus;
        const char* i0_2;
        const char* i3_9;
        const char* i10_12;
        const char* i13;
        const char* o0_1;
        const char* o2;
        const char* o3;
    };
    // Colour and behaviour are independent codes: "GB" for O3 on family 40 with a module is grey
    // yet follows its bit, while "YO" for I10 to I12 in the same row is yellow and always on. The
    // last row differs from "standard, module" only in I13, which the fieldbus turns from "YB" to
    // "GO".
    const Case cases[] = {
        {"small model, module", 1, 0, true, false, "YB", "GO", "GO", "YB", "YB", "YB", "GO"},
        {"small model, no module, fieldbus", 1, 0, false, true, "YB", "GO", "GO", "YO", "YB", "GO", "GO"},
        {"family 40, module", 0, 1, true, false, "YB", "YB", "YO", "YB", "YB", "YB", "GB"},
        {"family 40, no module", 0, 1, false, false, "YB", "YB", "GO", "YB", "YB", "YB", "GO"},
        {"standard, module", 0, 0, true, false, "YB", "YB", "YB", "YB", "YB", "YB", "YB"},
        {"standard, no module", 0, 0, false, false, "YB", "GO", "GO", "YB", "YB", "GO", "GO"},
        {"standard, module, fieldbus", 0, 0, true, true, "YB", "YB", "YB", "GO", "YB", "YB", "YB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both family flags and the fieldbus flag are written for every case, so nothing carries
        // over from the row before.
        FamilyFlag10 = c.f10;
        FamilyFlag40 = c.f40;
        MainFlags.FieldbusPresent = c.fieldbus ? 1 : 0;
        struct Group {
            std::vector<TRoundLed*> leds;
            const char* expected;
        };
        const std::vector<Group> groups = {
            {{d->RL_I0, d->RL_I1, d->RL_I2}, c.i0_2},
            {{d->RL_I3, d->RL_I4, d->RL_I5, d->RL_I6, d->RL_I7, d->RL_I8, d->RL_I9}, c.i3_9},
            {{d->RL_I10, d->RL_I11, d->RL_I12}, c.i10_12},
            {{d->RL_I13}, c.i13},
            {{d->RL_O0, d->RL_O1}, c.o0_1},
            {{d->RL_O2}, c.o2},
            {{d->RL_O3}, c.o3},
        };
        // All bits clear, then all set: a LED that follows its bit is off, then on.
        for (bool bits : {false, true}) {
            DeviceStatusRecord r;
            r.ModuleFlags = c.module ? 0x10 : 0x00;
            // 0x3FFF sets bits 0 to 13, one for each of I0 to I13, and 0x0F below sets bits 0 to 3
            // for O0 to O3.
            r.InputBits = bits ? 0x3FFF : 0;
            r.OutputBits = bits ? 0x0F : 0;
            // Stored ahead of Apply as well, so that the decoding and the LED step work with the
            // same module state instead of the previous case's.
            IoModuleFlags = r.ModuleFlags;
            Apply(r);
            StoreModuleFlags(r);
            for (size_t g = 0; g < groups.size(); ++g) {
                for (TRoundLed* led : groups[g].leds) {
                    const char* e = groups[g].expected;
                    EXPECT_EQ(led->LedOnColor(), e[0] == 'Y' ? lcYellow : lcLightGray)
                        << led->objectName().toStdString();
                    // A "GO" LED must be on even in the pass with all bits clear, where a "YB" LED
                    // must be off. The lit colour is checked in both passes, also while the LED is
                    // off.
                    const bool lit = e[1] == 'O' || bits;
                    EXPECT_EQ(led->LedStatus(), lit ? lsOn : lsOff)
                        << led->objectName().toStdString() << " bits " << bits;
                }
            }
        }
    }
}

// Expecting every LED off fits only the "standard, module" row of the table above, the one row in
// which all groups follow their bits. The test therefore relies on both family flags and the
// fieldbus flag being clear when it starts.
TEST_F(ManualStatus, InputAndOutputBitsBeyondTheLedsChangeNothing)
{
    IoModuleFlags = 0x10;
    DeviceStatusRecord r;
    r.ModuleFlags = 0x10;
    // Bits 14 and 15, just above the bit of I13; the output value below sets bits 4 to 7, just
    // above the bit of O3.
    r.InputBits = 0xC000;
    r.OutputBits = 0xF0;
    Apply(r);
    StoreModuleFlags(r);
    for (TRoundLed* led : InputLeds) EXPECT_EQ(led->LedStatus(), lsOff) << led->objectName().toStdString();
    for (TRoundLed* led : {d->RL_O0, d->RL_O1, d->RL_O2, d->RL_O3}) EXPECT_EQ(led->LedStatus(), lsOff);
}

TEST_F(ManualStatus, SwitchPanelsShowDipAndHexSwitches)
{
    struct Case {
        bool module;
        uint8_t dip;
        uint16_t hex;
        const char* dipText;
        const char* h1;
        const char* h2;
        const char* h3;
        bool lime;
    };
    // The DIP text starts with bit 0, so 0x05 reads "10100000" and 0x80 reads "00000001". The hex
    // digits start with the lowest: 0x0A30 gives 0, 3, A, and the top digit of 0xF001 is not
    // shown. Without a module the texts are dashes, but the colour still follows the hex value:
    // 0x0001 is lime and 0x0FF0 is not.
    const Case cases[] = {
        {true, 0x05, 0x0A30, "10100000", "0", "3", "A", false},  {true, 0x80, 0x0001, "00000001", "1", "0", "0", true},
        {true, 0x80, 0xF001, "00000001", "1", "0", "0", true},   {false, 0xFF, 0x0001, "--------", "-", "-", "-", true},
        {false, 0xFF, 0x0FF0, "--------", "-", "-", "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dipText);
        // The switch panels follow the module flags of the record applied before.
        IoModuleFlags = c.module ? 0x10 : 0;
        DeviceStatusRecord r;
        r.DipSwitches = c.dip;
        r.HexSwitches = c.hex;
        Apply(r);
        EXPECT_EQ(d->PN_DIPSw->text(), c.dipText);
        EXPECT_EQ(d->PN_HexSw1->text(), c.h1);
        EXPECT_EQ(d->PN_HexSw2->text(), c.h2);
        EXPECT_EQ(d->PN_HexSw3->text(), c.h3);
        for (TPanel* p : {d->PN_DIPSw, d->PN_HexSw1, d->PN_HexSw2, d->PN_HexSw3})
            EXPECT_EQ(p->Color(), c.lime ? clLime : clBtnFace);
    }
}

TEST_F(ManualStatus, KoMarkIsLatchedUntilTheResetAndOkAndKoMayShowTogether)
{
    DeviceStatusRecord ko;
    ko.StateBits = 0x10;
    Apply(ko);
    // The same KO a second time must leave the mark as it is, neither toggling it nor counting
    // KoResetShown up to 2.
    Apply(ko);
    EXPECT_EQ(KoResetShown, 1);
    EXPECT_FALSE(d->P_KO_Reset->isHidden());
    EXPECT_EQ(d->P_KO->Color(), clRed);
    DeviceStatusRecord none;
    Apply(none);
    // The KO panel follows the current record, unlike the reset mark, which is latched.
    EXPECT_EQ(d->P_KO->Color(), clBtnFace);
    EXPECT_FALSE(d->P_KO_Reset->isHidden());  // stays until the reset
    d->BN_KO_Reset->click();
    EXPECT_TRUE(d->P_KO_Reset->isHidden());
    // A record without KO after the reset must not bring the mark back; only the next KO, in the
    // record below, latches it again.
    Apply(none);
    EXPECT_TRUE(d->P_KO_Reset->isHidden());
    DeviceStatusRecord both;
    // 0x08 is the OK bit and 0x10 the KO bit.
    both.StateBits = 0x18;
    Apply(both);
    EXPECT_FALSE(d->P_KO_Reset->isHidden());
    EXPECT_EQ(d->P_OK->Color(), clLightGreen);
    EXPECT_EQ(d->P_KO->Color(), clRed);
}

TEST_F(ManualStatus, OnlineLampIsARedCircleOfflineAndBlinksOnline)
{
    // Has to be read before ClearStatusDisplay paints the circle, since this pixel is red
    // afterwards and could not serve as the background colour for the corner check.
    const QRgb face = d->IMG_OnlineState->Canvas().pixel(15, 16);
    EXPECT_EQ(d->IMG_OnlineState->Canvas().size(), QSize(31, 32));
    LinkState.DeviceOnline = 0;
    ClearStatusDisplay(nullptr);
    EXPECT_EQ(LampCentre(), Rgb(clRed));
    EXPECT_EQ(d->IMG_OnlineState->Canvas().pixel(1, 1), face);  // nothing outside the circle
    EXPECT_EQ(d->P_CurrentAngle->text(), "-----");
    EXPECT_EQ(d->P_InpSlctFunc->text(), "-----");
    EXPECT_EQ(d->L_CurrentAngle->text(), "-----");

    LinkState.DeviceOnline = 1;
    // With a period of 8 the lamp turns green at phase 4 and silver at phase 0. Phases 5 and 3 are
    // played straight after those two to show that the colour is held, so the order of the steps
    // matters.
    LinkState.BlinkPeriod = 8;
    struct Step {
        uint16_t phase;
        TColor colour;
    };
    // Phases between 0 and 4 leave the colour drawn last.
    for (const Step& s :
         {Step{4, clLightGreen}, Step{5, clLightGreen}, Step{0, clSilver}, Step{3, clSilver}, Step{4, clLightGreen}}) {
        // The signal carries no argument, so the phase must be in LinkState before it is emitted.
        LinkState.BlinkPhase = s.phase;
        emit StatusHub::Instance().OnlineLampBlink();
        EXPECT_EQ(LampCentre(), Rgb(s.colour)) << s.phase;
    }
}

TEST_F(ManualStatus, DecodingFillsZeroPositionScanningAnglesAndSelectedFunction)
{
    struct Case {
        uint8_t state;
        uint16_t module;
        int32_t current, stored;
        const char* currentText;
        const char* storedText;
    };
    // Values are in hundredths: 1234 shows as 12.34 and -250 as -2.50, while -1 is reserved for
    // "*ND*" and never shows as -0.01. Module bit 0x01 selects millimetres, otherwise degrees are
    // shown.
    const Case cases[] = {
        {0x01, 0x01, -1, 1234, "*ND*", " 12.34 mm"},
        {0x02, 0x00, -1, -1, "*ND*", "*ND*"},
        {0x00, 0x00, 9000, -250, " 90.00 \u00B0", " -2.50 \u00B0"},
    };
    for (const Case& c : cases) {
        DeviceStatusRecord r;
        r.StateBits = c.state;
        r.ModuleFlags = c.module;
        r.CurrentValue = c.current;
        r.ObjectValue = c.stored;
        r.SelectedFunction = 7;
        Apply(r);
        EXPECT_EQ(d->P_ZeroPosition->Color(), (c.state & 1) ? clLightGreen : clBtnFace);
        EXPECT_EQ(d->P_Scanning->Color(), (c.state & 2) ? clLightGreen : clBtnFace);
        EXPECT_EQ(d->P_CurrentAngle->text(), QString::fromUtf8(c.currentText));
        EXPECT_EQ(d->P_StoredAngle->text(), QString::fromUtf8(c.storedText));
        EXPECT_EQ(d->P_InpSlctFunc->text(), "7");
    }
}

TEST_F(ManualStatus, SingleScanTeachResultReachesTheObjectAngleField)
{
    // The target is used once: the OK record writes 4512 as 45.12 into the field and sets the
    // target back to -1.
    TeachResultTarget = 0x8000;
    DeviceStatusRecord r;
    r.StateBits = 0x08;
    r.ObjectValue = 4512;
    Apply(r);
    EXPECT_DOUBLE_EQ(d->EB_TS_ObjectAngle->GetValue(), 45.12);
    EXPECT_EQ(TeachResultTarget, -1);
    // A KO drops the target and writes nothing.
    TeachResultTarget = 0x8000;
    r.StateBits = 0x10;
    r.ObjectValue = 100;
    Apply(r);
    EXPECT_DOUBLE_EQ(d->EB_TS_ObjectAngle->GetValue(), 45.12);
    EXPECT_EQ(TeachResultTarget, -1);
}

// The switch panels through the main loop, with manual mode in front and the device's status
// records as they come.
class ManualStatusFromDevice : public ManualWindowBase {
protected:
    void SetUp() override
    {
        ManualWindowBase::SetUp();
        d->FormActivate();
        ActiveStatusBar = nullptr;
        WindowMode = 4;
        // Manual mode is marked as in front before the device goes online, so the status records
        // that follow already find it there.
        GoOnline();
        StatusRound();
    }
    // All four panels are joined into one string, so a single panel left behind in the other state
    // fails the comparison.
    std::string Switches() const
    {
        return QStringList({d->PN_DIPSw->text(), d->PN_HexSw1->text(), d->PN_HexSw2->text(), d->PN_HexSw3->text()})
            .join(' ')
            .toStdString();
    }
};

TEST_F(ManualStatusFromDevice, SwitchPanelsFollowTheModuleFlagAlone)
{
    const std::string fitted = "10100000 0 3 A";
    const std::string none = "-------- - - -";
    SetStatus([](qzsim::SimStatusRecord& s) {
        s.moduleFlags = 0x10;
        s.dipSwitches = 0x05;
        s.hexSwitches = 0x0A30;
    });
    for (int k = 0; k < 3; ++k) StatusRound();
    ASSERT_EQ(Switches(), fitted);
    // Only the module flag changes, and the records stay as they are afterwards.
    struct Step {
        uint16_t module;
        // Refers to one of the two strings above, which outlive the loop.
        const std::string& shown;
    };
    // The panels start as fitted, so going to none and back makes each step a real change. The
    // switch values are not set again, yet the second step must bring back the digits of 0x05 and
    // 0x0A30.
    for (const Step& step : {Step{0x00, none}, Step{0x10, fitted}}) {
        SetStatus([&](qzsim::SimStatusRecord& s) { s.moduleFlags = step.module; });
        // The first round must already show the new state, and the two after it must keep it
        // although the records no longer change.
        for (int k = 0; k < 3; ++k) {
            StatusRound();
            EXPECT_EQ(Switches(), step.shown) << "module " << step.module << ", round " << k;
        }
    }
}

TEST_F(ManualStatus, MessagePanelShowsTheStatusTextWithTheHeadedHint)
{
    MainFlags.BootState = 0;
    ShowDeviceStatusText(nullptr, 0x00, 0x0001);
    EXPECT_FALSE(d->P_Message->text().isEmpty());
    EXPECT_TRUE(d->P_Message->toolTip().startsWith(ToQString(MessageHintHeading) + "\n"));
    // With an empty heading the tooltip check above would accept a hint that merely starts with a
    // line break.
    EXPECT_FALSE(MessageHintHeading.empty());
}

}  // namespace
