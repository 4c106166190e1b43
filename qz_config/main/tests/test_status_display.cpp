// The status record in the status bar: message texts, angles, lamps, compatibility colours,
// hints, and the routing of teach results.
#include <QPoint>
#include <QRect>
#include <memory>
#include <vector>

#include "MainFixture.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

namespace {

// Expected texts are looked up in the text section itself, not written as literals, so the checks
// compare message numbers and do not depend on wording.
QString Qzr(int n) { return ToQString(SectionText(int16_t(n), u"STAT_QZR", 80)); }

// Base of the tests here that feed the status bar directly. With no device behind the form, each
// test sets the flags and the record itself.
class StatusDisplay : public MainFixture {
protected:
    bool WithDevice() override { return false; }
    TStatusBar* Bar() { return Frm_Main->StatusBar1; }
};

// Error bit n picks text n+1: 0x05 sets bits 0 and 2, so texts 1 and 3 go into the list in that
// order, while the panel shows the last one behind the count "2* ". Bit 7 differs: alone it gives
// text 9 with the raw code in hex and leaves the list empty, and beside another bit (0x81) it is
// neither counted nor shown.
TEST_F(StatusDisplay, MessageTextsByErrorBitsAndStatusFlags)
{
    // No device: the error details cannot be read, so the texts come without them.
    ShowDeviceStatusText(Bar(), 0x05, 0);
    EXPECT_EQ(Bar()->PanelText(0), "2* " + Qzr(3));
    EXPECT_EQ(StatusMessageList, ToU16(Qzr(1) + "\n" + Qzr(3) + "\n"));
    ShowDeviceStatusText(Bar(), 0x80, 0);
    EXPECT_EQ(Bar()->PanelText(0), Qzr(9) + " Errorcode: 80H");
    EXPECT_TRUE(StatusMessageList.empty());
    ShowDeviceStatusText(Bar(), 0x81, 0);
    EXPECT_EQ(Bar()->PanelText(0), Qzr(1));
    // A status flag wins over the error bits; the higher flag of the table over the lower.
    ShowDeviceStatusText(Bar(), 0x01, 0x0011);
    // Three messages are counted: one error bit plus the two flags 0x01 and 0x10.
    EXPECT_EQ(Bar()->PanelText(0), "3* " + Qzr(14));
    ShowDeviceStatusText(Bar(), 0, 0);
    EXPECT_EQ(Bar()->PanelText(0), "");
    // In the boot state the error bits are not broken down: even 0xFF gives just text 10, without
    // a count. A status flag still gets through, as 0x80 with its text 15 shows.
    MainFlags.BootState = 1;
    ShowDeviceStatusText(Bar(), 0xFF, 0);
    EXPECT_EQ(Bar()->PanelText(0), Qzr(10));
    ShowDeviceStatusText(Bar(), 0, 0x80);
    EXPECT_EQ(Bar()->PanelText(0), Qzr(15));
}

// Record values are hundredths, padded to six characters before the unit: 1234 becomes " 12.34".
// Panel 4 takes the current value and panel 5 the object value.
TEST_F(StatusDisplay, AnglesWithTheirUnits)
{
    DeviceStatusRecord r;
    r.CurrentValue = -1;
    r.ObjectValue = 1234;
    r.CurrentAngle = 9050;
    r.ObjectAngle = -500;
    r.ModuleFlags = 0x01;  // linear head
    ShowAngles(Bar(), r);
    // On the linear head -1 stands for no data. Without that flag the same -1 is an ordinary value
    // and reads " -0.01" further down.
    EXPECT_EQ(Bar()->PanelText(4), "*ND* mm");
    EXPECT_EQ(Bar()->PanelText(5), " 12.34 mm");
    r.ModuleFlags = 0;
    ShowAngles(Bar(), r);
    EXPECT_EQ(Bar()->PanelText(4), " -0.01 \u00B0");
    // With the wizard open and module flag 0x02 set, the panels change from the value fields to
    // the angle fields, so 9050 and -500 appear in place of -1 and 1234.
    MainFlags.SetupWizardOpen = 1;
    r.ModuleFlags = 0x02;
    ShowAngles(Bar(), r);
    EXPECT_EQ(Bar()->PanelText(4), " 90.50 \u00B0");
    EXPECT_EQ(Bar()->PanelText(5), " -5.00 \u00B0");
}

// Each panel has one flag that lets it take a colour and two that worsen it. For panel 6, 0x20
// alone is green, 0x04 makes it yellow and 0x08 red; for panel 7 they are 0x10, 0x01 and 0x02. Red
// wins when both are set, as in 0x2C. A panel whose first flag is missing stays gray.
TEST_F(StatusDisplay, PanelColoursFollowLampsVersionsAndLink)
{
    struct Case {
        int versionFlags, boot, panel6, panel7;
    } cases[] = {
        {0x00, 0, clGray, clGray},   {0x30, 0, clLightGreen, clLightGreen}, {0x2C, 0, clRed, clGray},
        {0x24, 0, clYellow, clGray}, {0x11, 0, clGray, clYellow},           {0x13, 0, clGray, clRed},
        {0x30, 1, clGray, clGray},
    };
    // The last row leaves VersionFlags at 0x30 and BootState at 1, and the checks after the loop
    // build on both, so a new row belongs before it.
    for (const auto& c : cases) {
        VersionFlags = c.versionFlags;
        MainFlags.BootState = c.boot;
        EXPECT_EQ(StatusPanelColour(6), c.panel6) << c.versionFlags;
        EXPECT_EQ(StatusPanelColour(7), c.panel7) << c.versionFlags;
    }
    // Manual mode's panels keep their colour in the boot state.
    EXPECT_EQ(ShowCompatibilityColours(1), clLightGreen);
    EXPECT_EQ(ShowCompatibilityColours(0), clLightGreen);
    // The hints are checked with the boot state still on: they follow the version flags even while
    // the panels themselves are gray.
    VersionFlags = 0x2C;
    EXPECT_EQ(StatusPanelHint(6), ToQString(StatText(17)));
    EXPECT_EQ(StatusPanelHint(7), ToQString(StatText(59)));
    VersionFlags = 0x30;
    EXPECT_EQ(StatusPanelHint(6), ToQString(StatText(15)));
    EXPECT_EQ(StatusPanelHint(7), ToQString(StatText(19)));
    MainFlags.BootState = 0;
    LinkState.DeviceOnline = 0;
    EXPECT_EQ(StatusPanelColour(8), clRed);
    LinkState.DeviceOnline = 1;
    // The online lamp blinks by phase within the period: of 8 steps, phase 5 is lit and phase 2 is
    // dark.
    LinkState.BlinkPeriod = 8;
    LinkState.BlinkPhase = 5;
    EXPECT_EQ(StatusPanelColour(8), clLightGreen);
    LinkState.BlinkPhase = 2;
    EXPECT_EQ(StatusPanelColour(8), clSilver);
    StatusLamps.Ok = 1;
    EXPECT_EQ(StatusPanelColour(1), clLightGreen);
    EXPECT_EQ(StatusPanelColour(2), clSilver);
    // Clearing resets the lamps as well as the texts, so panel 1 loses the green it had from
    // StatusLamps.Ok.
    ClearStatusDisplay(Bar());
    EXPECT_EQ(StatusPanelColour(1), clSilver);
}

TEST_F(StatusDisplay, HintsByPanelUnderTheMouseOnlyForTheActiveBar)
{
    QString hint;
    QRect area;
    const int x8 = Bar()->PanelRect(8).left();
    // A point 900 pixels past the left edge of panel 8 still counts as that panel, and the
    // returned area begins at the panel's own edge.
    ASSERT_TRUE(StatusBarHint(Bar(), QPoint(x8 + 900, 5), hint, area));
    EXPECT_EQ(hint, ToQString(StatText(25)));
    EXPECT_EQ(area.left(), x8);
    ASSERT_TRUE(StatusBarHint(Bar(), QPoint(Bar()->PanelRect(3).left() + 1, 5), hint, area));
    EXPECT_EQ(hint, ToQString(DiskText(269, true)));
    MessageHintHeading = u"Heading";
    StatusMessageList = u"A\nB\n";
    // The hint of panel 0 is put together from the heading, a line break and the whole message
    // list, so it also shows messages the panel has no room for.
    ASSERT_TRUE(StatusBarHint(Bar(), QPoint(2, 5), hint, area));
    EXPECT_EQ(hint, "Heading\nA\nB\n");
    TStatusBar other;
    EXPECT_FALSE(StatusBarHint(&other, QPoint(2, 5), hint, area));
}

// Adds records that carry a teach result. TeachResultTarget says where the next result goes, and
// -1 means that no one waits for one.
class TeachRouting : public StatusDisplay {
protected:
    // State bit 0x08 marks the result as OK, which is what makes ApplyStatusRecord deliver it.
    // Fields not given stay 0.
    DeviceStatusRecord Ok(int32_t objectValue, int32_t second = 0, int32_t objectAngle = 0)
    {
        DeviceStatusRecord r;
        r.StateBits = 0x08;
        r.ObjectValue = objectValue;
        r.SecondObjectValue = second;
        r.ObjectAngle = objectAngle;
        return r;
    }
};

// A small target is a function index: 7 sends the object value 4512 to Functions[7] and announces
// row 7. The second record finds the target at -1 and so must not overwrite the value.
TEST_F(TeachRouting, FunctionResultReachesTheImageAndIsConsumedOnce)
{
    FamilyFlag10 = 0;
    CurrentImage.Functions[7].Used = 1;
    std::vector<uint16_t> rows;
    // This object owns the connection. It is declared after rows and so destroyed first, which
    // keeps the hub, which outlives the test, from calling a lambda whose vector is gone.
    QObject list;
    QObject::connect(&StatusHub::Instance(), &StatusHub::ProgramGridRowChanged, &list,
                     [&](uint16_t n) { rows.push_back(n); });
    TeachResultTarget = 7;
    ApplyStatusRecord(Bar(), Ok(4512));
    EXPECT_EQ(CurrentImage.Functions[7].ObjectAngle, 4512);
    EXPECT_EQ(TeachResultTarget, -1);
    EXPECT_EQ(rows, std::vector<uint16_t>{7});
    ApplyStatusRecord(Bar(), Ok(1));
    EXPECT_EQ(CurrentImage.Functions[7].ObjectAngle, 4512);
}

// Both results land in members 1 and 2, and the taught member decides the order. Target 0 puts the
// second value, 3000, in member 1 and the first, 2000, in member 2; target 3 puts them the other
// way round.
TEST_F(TeachRouting, ClusterTeachFillsBothSidesSwappedByRole)
{
    FamilyFlag10 = 0;
    for (int i = 0; i < 4; ++i) CurrentImage.Functions[i].Flags = FLAG_CLUSTER_MEMBER;
    TeachResultTarget = 0;
    ApplyStatusRecord(Bar(), Ok(2000, 3000));
    EXPECT_EQ(CurrentImage.Functions[1].ObjectAngle, 3000);
    EXPECT_EQ(CurrentImage.Functions[2].ObjectAngle, 2000);
    TeachResultTarget = 3;
    ApplyStatusRecord(Bar(), Ok(2000, 3000));
    EXPECT_EQ(CurrentImage.Functions[1].ObjectAngle, 2000);
    EXPECT_EQ(CurrentImage.Functions[2].ObjectAngle, 3000);
}

// The high part of the target picks the dialog. 0x1000 plus a number sends the object value to the
// function editor as a double, 4512 becoming 45.12. 0x2000 plus a number sends the object angle to
// the setup form as text, with the number (here 2) passed along.
TEST_F(TeachRouting, DialogTargetsKoAndWaitingAnswers)
{
    double editor = 0;
    QString setupText;
    int setupWhich = 0, calculate = 0;
    QObject forms;
    StatusHub& hub = StatusHub::Instance();
    QObject::connect(&hub, &StatusHub::FunctionEditorObjectAngle, &forms, [&](double v) { editor = v; });
    QObject::connect(&hub, &StatusHub::SetupObjectAngle, &forms, [&](int which, const QString& t) {
        setupWhich = which;
        setupText = t;
    });
    QObject::connect(&hub, &StatusHub::UpdateCalculateButtons, &forms, [&] { ++calculate; });
    TeachResultTarget = 0x1000 + 7;
    DeviceStatusRecord none;  // neither OK nor KO: the code waits
    ApplyStatusRecord(Bar(), none);
    EXPECT_EQ(TeachResultTarget, 0x1007);
    ApplyStatusRecord(Bar(), Ok(4512));
    EXPECT_DOUBLE_EQ(editor, 45.12);
    EXPECT_EQ(TeachResultTarget, -1);

    TeachResultTarget = 0x2002;
    ApplyStatusRecord(Bar(), Ok(0, 0, 9050));
    EXPECT_EQ(setupWhich, 2);
    EXPECT_EQ(setupText, ToQString(FormatHundredths(9050)));
    EXPECT_EQ(calculate, 1);

    // KO: nothing delivered, the code is dropped.
    editor = 0;
    TeachResultTarget = 0x1000 + 7;
    DeviceStatusRecord ko;
    ko.StateBits = 0x10;
    // A delivery would arrive as 9.99, so an editor value still at 0 proves that none took place.
    ko.ObjectValue = 999;
    ApplyStatusRecord(Bar(), ko);
    EXPECT_EQ(editor, 0);
    EXPECT_EQ(TeachResultTarget, -1);
}

// State bit 0 alone shows text 170; with bit 1 also set, text 169 takes its place. Output bits map
// to lamps from the lowest up: 0x05 lights outputs 1 and 3.
TEST_F(TeachRouting, ZeroPositionScanningAndLamps)
{
    DeviceStatusRecord r;
    r.StateBits = 0x01 | 0x08;
    r.OutputBits = 0x05;
    ApplyStatusRecord(Bar(), r);
    EXPECT_EQ(Bar()->PanelText(3), ToQString(DiskText(170, false)));
    EXPECT_EQ(StatusLamps.Ok, 1);
    EXPECT_EQ(StatusLamps.Output1, 1);
    EXPECT_EQ(StatusLamps.Output2, 0);
    EXPECT_EQ(StatusLamps.Output3, 1);
    r.StateBits = 0x03;
    ApplyStatusRecord(Bar(), r);
    EXPECT_EQ(Bar()->PanelText(3), ToQString(DiskText(169, false)));
    // Without an identified device R/L clusters may be taught.
    EXPECT_EQ(RLTeachReady, 1);
}

TEST_F(TeachRouting, EveryListenerOfAnEventHearsItUntilItsFormIsGone)
{
    StatusHub& hub = StatusHub::Instance();
    std::vector<double> editorA, editorB;
    int permissionA = 0, permissionB = 0;
    QObject formA;
    // Held by pointer so that the test can destroy it midway; a destroyed QObject drops its
    // connections.
    auto formB = std::make_unique<QObject>();
    QObject::connect(&hub, &StatusHub::FunctionEditorObjectAngle, &formA, [&](double v) { editorA.push_back(v); });
    QObject::connect(&hub, &StatusHub::TeachPermissionChanged, &formA, [&] { ++permissionA; });
    QObject::connect(&hub, &StatusHub::FunctionEditorObjectAngle, formB.get(), [&](double v) { editorB.push_back(v); });
    QObject::connect(&hub, &StatusHub::TeachPermissionChanged, formB.get(), [&] { ++permissionB; });

    // Without an identified device the permission is 1: a change from 0 reaches both forms once.
    RLTeachReadyPrevious = 0;
    TeachResultTarget = 0x1000 + 2;
    ApplyStatusRecord(Bar(), Ok(1250));
    EXPECT_EQ(editorA, std::vector<double>{12.5});
    EXPECT_EQ(editorB, std::vector<double>{12.5});
    EXPECT_EQ(permissionA, 1);
    EXPECT_EQ(permissionB, 1);

    // The second form closes: only the first still hears, and nothing reaches the dead one.
    formB.reset();
    // Set back to 0 so that the next record counts as a change again; permissionA can then reach 2
    // while permissionB stays at 1.
    RLTeachReadyPrevious = 0;
    TeachResultTarget = 0x1000 + 2;
    ApplyStatusRecord(Bar(), Ok(250));
    EXPECT_EQ(editorA, (std::vector<double>{12.5, 2.5}));
    EXPECT_EQ(editorB, std::vector<double>{12.5});
    EXPECT_EQ(permissionA, 2);
    EXPECT_EQ(permissionB, 1);
}

TEST_F(TeachRouting, ResultsForFormsThatAreNotOpenAreConsumedHarmlessly)
{
    // No form listens: every kind of target still takes its result once and nothing else happens.
    const DeviceStatusRecord ok = Ok(4512, 3000, 9050);
    for (int32_t code : {0x1000 + 3, 0x2001, 0x2004, 0x4000 + 4, 0x4000 + 5, 0x8000}) {
        TeachResultTarget = code;
        ApplyStatusRecord(Bar(), ok);
        EXPECT_EQ(TeachResultTarget, -1) << code;
    }
    // Manual mode's events when no manual mode is open.
    ApplyStatusRecord(nullptr, ok);
    // The status functions accept a null bar and then have no panel to write to.
    ShowDeviceStatusText(nullptr, 0x01, 0);
    ClearStatusDisplay(nullptr);
    // The lamp lit by the OK records is still on: without a bar, ClearStatusDisplay leaves the
    // lamps alone, unlike the call with a bar.
    EXPECT_EQ(StatusLamps.Ok, 1);
}

}  // namespace
