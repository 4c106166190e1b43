// The cluster editor's Start and Teach through the real main loop against the simulated device:
// what reaches the device, the taught angles in the dialog and the device's teach permission.
#include <QTimer>
#include <array>
#include <vector>

#include "ClusterEditorFixture.h"
#include "link/MainLoopState.h"
#include "run/RunService.h"

namespace {

using Payload = std::array<uint8_t, 55>;  // message byte k is payload[k - 4]

// These index the payload, so each is the message byte minus 4: the flags are message byte 24, the
// name starts at byte 7 and the object angle at byte 27.
constexpr size_t kFlags = 20, kName = 3, kObjectAngle = 23;

int32_t Get32(const Payload& p, size_t at)
{
    // Low byte first. Each byte is widened to uint32_t before its shift, because a uint8_t would
    // promote to int and a byte of 0x80 or more shifted by 24 would reach the sign bit. The outer
    // cast restores negatives: 1E FB FF FF gives 0xFFFFFB1E, which is -1250.
    return int32_t(uint32_t(p[at]) | (uint32_t(p[at + 1]) << 8) | (uint32_t(p[at + 2]) << 16) |
                   (uint32_t(p[at + 3]) << 24));
}

class ClusterCommands : public ClusterEditorFixture {
protected:
    bool WithDevice() override { return true; }
    void SetUp() override
    {
        ClusterEditorFixture::SetUp();
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        GoOnline();
    }
    qzsim::RunService* Run()
    {
        return model->Locked([](qzsim::DeviceModel& m) { return m.Extension<qzsim::RunService>(); });
    }
    template <class F>
    void WithRun(F f)
    {
        model->Locked([&](qzsim::DeviceModel& m) {
            f(*m.Extension<qzsim::RunService>());
            return 0;
        });
    }
    std::vector<Payload> Received()
    {
        // The lambda's deduced return type is a value, so the list is copied inside the locked
        // call. A test can hold this copy while the device goes on receiving.
        return model->Locked([](qzsim::DeviceModel& m) { return m.Extension<qzsim::RunService>()->received(); });
    }
};

// The click queues records base, base + 1 and base + 2; the fourth record of the cluster is not
// sent. Cluster 0 adds 0x10 to each flags byte, so its records go out as 0x12, 0x16 and 0x1A,
// while cluster 8 sends 0x02, 0x06 and 0x0A.
TEST_F(ClusterCommands, StartSendsBaseRAndLWithTheFirstClusterMarkOnlyForCluster0)
{
    for (int base : {0, 8}) {
        SCOPED_TRACE(base);
        StoreCluster(0);
        StoreCluster(base);
        OpenChange(base);
        E()->EB_TS_ObjectAngleX->SetValue(-12.5);  // unsaved: sent as shown
        const size_t before = Received().size();
        E()->BN_Start->click();
        EXPECT_EQ(MessageQueue.Count, 3);
        DrainQueue();
        const auto got = Received();
        ASSERT_EQ(got.size(), before + 3);
        const uint8_t mark = base == 0 ? 0x10 : 0x00;
        const uint8_t flags[3] = {0x02, 0x06, 0x0A};
        for (int k = 0; k < 3; ++k) {
            const Payload& p = got[before + k];
            EXPECT_EQ(p[0], 1);
            EXPECT_EQ(p[1], 0xFF);
            EXPECT_EQ(p[2], 0xFF);
            EXPECT_EQ(p[kFlags], flags[k] | mark) << k;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[kName]), 5), "Drill");
        }
        EXPECT_EQ(Get32(got[before + 1], kObjectAngle), 4550);
        EXPECT_EQ(Get32(got[before + 2], kObjectAngle), -1250);
        EXPECT_EQ(CurrentImage.Functions[base + 2].ObjectAngle, -4550) << "nothing stored";
        EXPECT_EQ(TeachResultTarget, -1);
    }
}

TEST_F(ClusterCommands, OneSideAloneCarriesNoMarkAndTeachesOnlyItsRow)
{
    struct Case {
        const char* name;
        void (TDlg_PrgCluster::*click)();
        int position;
        bool teach;
    };
    const Case cases[] = {
        {"Start R", &TDlg_PrgCluster::BN_Start_RClick, 1, false},
        {"Start L", &TDlg_PrgCluster::BN_Start_LClick, 2, false},
        {"Teach R", &TDlg_PrgCluster::BN_Teach_RClick, 1, true},
        {"Teach L", &TDlg_PrgCluster::BN_Teach_LClick, 2, true},
    };
    StoreCluster(0);
    StoreCluster(12);
    WithRun([](qzsim::RunService& r) { r.toolAngle() = 12345; });
    for (const Case& c : cases) {
        for (int base : {0, 12}) {
            SCOPED_TRACE(testing::Message() << c.name << " on " << base);
            // Reopening reloads both angles from the stored records, so an angle taught in the
            // previous round cannot pass for the result of this one.
            OpenChange(base);
            const size_t before = Received().size();
            (E()->*c.click)();
            EXPECT_EQ(MessageQueue.Count, 1);
            // The target is 0x4000 plus the function number: Teach L on base 12 gives 0x4000 + 12
            // + 2 = 0x400E. A start expects no angle back and leaves -1.
            EXPECT_EQ(TeachResultTarget, c.teach ? 0x4000 + base + c.position : -1);
            DrainQueue();
            const auto got = Received();
            ASSERT_EQ(got.size(), before + 1);
            EXPECT_EQ(got.back()[0], c.teach ? 2 : 1);
            EXPECT_EQ(got.back()[kFlags], c.position == 1 ? 0x06 : 0x0A);
            EXPECT_EQ(TeachResultTarget, -1);
            EXPECT_EQ(E()->EB_TS_ObjectAngle->GetValue(), c.teach && c.position == 1 ? 123.45 : 45.5);
            EXPECT_EQ(E()->EB_TS_ObjectAngleX->GetValue(), c.teach && c.position == 2 ? 123.45 : -45.5);
        }
    }
}

TEST_F(ClusterCommands, TeachOfTheWholeClusterWritesBothAnglesOrNothingOnKo)
{
    StoreCluster(0);
    StoreCluster(8);
    WithRun([](qzsim::RunService& r) {
        r.rAngle() = 4000;
        r.lAngle() = -3000;
    });
    OpenChange(8);
    E()->BN_TeachClick();
    // For the whole cluster the target is 0x4000 plus the base itself, with no row position added.
    // The three replies together then fill both angle fields.
    EXPECT_EQ(TeachResultTarget, 0x4008);
    DrainQueue();
    auto got = Received();
    ASSERT_EQ(got.size(), 3u);
    for (const Payload& p : got) EXPECT_EQ(p[0], 2);
    EXPECT_EQ(TeachResultTarget, -1);
    EXPECT_EQ(E()->EB_TS_ObjectAngle->GetValue(), 40.0);
    EXPECT_EQ(E()->EB_TS_ObjectAngleX->GetValue(), -30.0);
    EXPECT_EQ(CurrentImage.Functions[9].ObjectAngle, 4550) << "reaches the configuration only with OK";

    // No tool: KO, the fields keep their values.
    WithRun([](qzsim::RunService& r) { r.toolPresent() = false; });
    // Brings the fields back to 45.5 and -45.5 after the successful teach left 40.0 and -30.0, so
    // the checks below show that KO wrote nothing.
    OpenChange(8);
    E()->BN_TeachClick();
    DrainQueue();
    EXPECT_EQ(TeachResultTarget, -1);
    EXPECT_EQ(E()->EB_TS_ObjectAngle->GetValue(), 45.5);
    EXPECT_EQ(E()->EB_TS_ObjectAngleX->GetValue(), -45.5);

    // Picking base 0 in the list makes it the first cluster.
    WithRun([](qzsim::RunService& r) { r.toolPresent() = true; });
    for (int k = 0; k < 4; ++k) CurrentImage.Functions[k].Used = 0;  // base 0 offered
    OpenChange(8);
    PickBase(0);
    E()->BN_TeachClick();
    EXPECT_EQ(TeachResultTarget, 0x4000);
    DrainQueue();
    got = Received();
    // The last message is the L record: its flags 0x0A with the first-cluster mark 0x10 make 0x1A.
    // The mark therefore follows the base picked in the list, not base 8 that was opened.
    EXPECT_EQ(got.back()[kFlags], 0x1A);
}

TEST_F(ClusterCommands, NoBaseOrNoNumberQueuesNothing)
{
    StoreCluster(0);
    StoreCluster(8);
    OpenChange(8);
    // 6 is no multiple of 4 and so no base. Each of the four commands below is refused with its
    // own message.
    E()->EB_InitToolNr->setText(QStringLiteral("6"));
    E()->BN_StartClick();
    E()->BN_TeachClick();
    E()->BN_Teach_RClick();
    E()->BN_Teach_LClick();
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(TeachResultTarget, -1);
    ASSERT_EQ(prompts->shown.size(), 4u);
    EXPECT_EQ(ToQString(prompts->shown[3].text), NoBaseText(508));
    // A start of one side sends no number and goes out.
    E()->BN_Start_RClick();
    EXPECT_EQ(MessageQueue.Count, 1);
    // A count that is no number stops every command.
    DrainQueue(1);
    OpenChange(8);
    prompts->Clear();
    // This is the R row's field, yet Start L is refused as well: the commands read the whole
    // dialog before they queue a message.
    E()->EB_TS_AlarmCounter->setText(QStringLiteral("--"));
    E()->BN_StartClick();
    E()->BN_Start_LClick();
    E()->BN_Teach_RClick();
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(prompts->shown.size(), 3u);
}

TEST_F(ClusterCommands, TheTeachButtonsFollowTheDevicesPermissionWhileTheDialogIsOpen)
{
    StoreCluster(0);
    StoreCluster(8);
    Run()->SetClusterTeachAllowed(false);
    DrainQueue(2);
    ASSERT_EQ(RLTeachReady, 0);
    // Not shown: a change is not handed on.
    OpenChange(8);
    Run()->SetClusterTeachAllowed(true);
    DrainQueue(2);
    ASSERT_EQ(RLTeachReady, 1);
    EXPECT_FALSE(E()->BN_Teach->isEnabled());
    Run()->SetClusterTeachAllowed(false);
    DrainQueue(2);

    // Shown: the Teach buttons follow each change; the Start buttons keep their state.
    for (int k = 0; k < 4; ++k) EditBuffer[k] = CurrentImage.Functions[8 + k];
    std::vector<bool> teach;
    bool startR = false;
    // ShowModal blocks until the dialog closes, so the steps are queued first and run inside its
    // event loop. The captured locals outlive them because the test waits in ShowModal.
    QTimer::singleShot(0, [&] {
        teach.push_back(E()->BN_Teach->isEnabled());
        Run()->SetClusterTeachAllowed(true);
        DrainQueue(2);
        teach.push_back(E()->BN_Teach_R->isEnabled());
        // Letters in the number: no base, no teach; nothing goes wrong in the status decoding.
        E()->EB_InitToolNr->setText(QStringLiteral("x8"));
        // Permission is withdrawn and granted again so that a change arrives while the number
        // reads x8. Without a valid base the grant must leave Teach disabled.
        Run()->SetClusterTeachAllowed(false);
        DrainQueue(2);
        Run()->SetClusterTeachAllowed(true);
        DrainQueue(2);
        teach.push_back(E()->BN_Teach_L->isEnabled());
        startR = E()->BN_Start_R->isEnabled();
        E()->BN_Cancel->click();
    });
    EXPECT_EQ(E()->ShowModal(), QDialog::Rejected);
    EXPECT_EQ(teach, std::vector<bool>({false, true, false}));
    EXPECT_TRUE(startR);
    EXPECT_EQ(LinkState.DeviceOnline, 1);
}

}  // namespace
