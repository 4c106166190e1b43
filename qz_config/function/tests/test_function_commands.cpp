// The function editor's commands through the real main loop against the simulated device.
#include <QTimer>
#include <array>
#include <vector>

#include "FunctionEditorFixture.h"
#include "editors/UDlg_Program.h"
#include "link/MainLoopState.h"
#include "main/PrgFrm_Main.h"
#include "run/RunService.h"

namespace {

class FunctionCommands : public FunctionEditorFixture {
protected:
    bool WithDevice() override { return true; }
    void SetUp() override
    {
        FunctionEditorFixture::SetUp();
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        CurrentImage.Header.DefaultAngle = 27000;
        CurrentImage.Header.DefaultTolerance = 300;
        GoOnline();
    }
    qzsim::RunService* Run()
    {
        return model->Locked([](qzsim::DeviceModel& m) { return m.Extension<qzsim::RunService>(); });
    }
    std::vector<std::array<uint8_t, 55>> Received()
    {
        return model->Locked([](qzsim::DeviceModel& m) { return m.Extension<qzsim::RunService>()->received(); });
    }
};

TEST_F(FunctionCommands, StartSendsTheRecordAsShownWithoutStoringIt)
{
    Store(3, Record(1));
    OpenChange(3);
    E()->EB_TS_ToolName->setText(QStringLiteral("Tap"));
    E()->EB_TS_ObjectAngle->SetValue(90.5);
    E()->BN_Start->click();
    E()->BN_Start->click();  // two starts before a tick: one message
    EXPECT_EQ(MessageQueue.Count, 1);
    DrainQueue();
    const auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    const auto& p = got[0];  // payload: message byte k is p[k - 4]
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[3]), 3), "Tap");
    for (int k = 6; k <= 15; ++k) EXPECT_EQ(p[k], 0) << k;  // name rest and the reserved byte
    EXPECT_EQ(p[16], 1);                                    // mode
    EXPECT_EQ(p[23] | (p[24] << 8), 9050);                  // object angle
    EXPECT_EQ(p[29] | (p[30] << 8), 300);                   // tolerance
    EXPECT_EQ(CurrentImage.Functions[3].ObjectAngle, 4550);
    EXPECT_EQ(EditorStoredFlag, 0);
}

TEST_F(FunctionCommands, TeachWritesTheMeasuredAngleOrKeepsItOnKo)
{
    Store(3, Record(1));
    for (bool tool : {true, false}) {
        SCOPED_TRACE(tool);
        model->Locked([&](qzsim::DeviceModel& m) {
            m.Extension<qzsim::RunService>()->toolAngle() = 12345;
            m.Extension<qzsim::RunService>()->toolPresent() = tool;
        });
        OpenChange(3);
        E()->BN_TeachClick();
        EXPECT_EQ(TeachResultTarget, 0x1000 + 3);
        DrainQueue();
        EXPECT_EQ(TeachResultTarget, -1);
        EXPECT_DOUBLE_EQ(E()->EB_TS_ObjectAngle->GetValue(), tool ? 123.45 : 45.5);
        EXPECT_EQ(Received().back()[0], 2);
    }
    // A new function teaches for the number offered, or the one picked.
    OpenNew();
    E()->BN_TeachClick();
    EXPECT_EQ(TeachResultTarget, 0x1000 + 0);
    E()->CB_TS_ToolNr->setCurrentIndex(E()->CB_TS_ToolNr->findText("7"));
    E()->CB_TS_ToolNrChange();
    E()->BN_TeachClick();
    EXPECT_EQ(TeachResultTarget, 0x1000 + 7);
}

TEST_F(FunctionCommands, TeachRightAfterStartReachesTheDeviceWhenTheAcknowledgeIsLate)
{
    Store(3, Record(1));
    OpenChange(3);
    qzsim::Fault late;
    late.kind = qzsim::FaultKind::Late;
    late.command = 0x02;
    late.delay = std::chrono::milliseconds(150);
    model->AddFault(late);
    // Wait for a tick that can send.
    for (int i = 0; i < 10 && (LinkState.StatusAnswerPending || LinkState.AckPending); ++i) {
        WaitReport(300);
        Tick();
    }
    E()->BN_StartClick();
    Tick();  // the start goes out; its acknowledge comes late
    ASSERT_EQ(LinkState.AckPending, 1);
    E()->BN_TeachClick();
    DrainQueue();
    const auto got = Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][0], 1);
    EXPECT_EQ(got[1][0], 2);
    EXPECT_EQ(MessageQueue.Count, 0);
}

TEST_F(FunctionCommands, StopCarriesTheDefaultFunction)
{
    Store(3, Record(1));
    OpenChange(3);
    E()->BN_StopClick();
    DrainQueue(1);
    const auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 7);
    EXPECT_EQ(got[0][1], 0xFF);
    EXPECT_EQ(got[0][2], 0xFF);
    EXPECT_EQ(got[0][27] | (got[0][28] << 8), 27000);  // the header's default teach angle
    // The settings dialog's Stop sends the same.
    Dlg_Program->BN_StopClick();
    DrainQueue(1);
    EXPECT_EQ(Received().back(), got[0]);
}

TEST_F(FunctionCommands, CountsThatAreNoNumbersQueueNothing)
{
    Store(3, Record(1));
    OpenChange(3);
    E()->EB_TS_AlarmCounter->setText(QStringLiteral("--"));
    E()->BN_StartClick();
    E()->BN_TeachClick();
    EXPECT_EQ(MessageQueue.Count, 0);
    EXPECT_EQ(TeachResultTarget, -1);
    EXPECT_EQ(prompts->shown.size(), 2u);
}

TEST_F(FunctionCommands, ClearAndSetDefault)
{
    Store(3, Record(1));
    OpenChange(3);
    E()->BN_ClearClick();
    E()->ClosedByButton = true;
    ASSERT_TRUE(E()->FormCloseQuery(QDialog::Rejected));
    EXPECT_EQ(CurrentImage.Functions[3].Counter, 7) << "Cancel keeps the stored counter";
    OpenChange(3);
    E()->BN_ClearClick();
    E()->ClosedByButton = true;
    ASSERT_TRUE(E()->FormCloseQuery(QDialog::Accepted));
    EXPECT_EQ(CurrentImage.Functions[3].Counter, 0);

    // Set default takes the defaults the settings dialog shows now, stored or not, and lays the
    // editor out for the default mode at once.
    Dlg_Program->FormActivate();
    Dlg_Program->CB_DS_Mode->setCurrentIndex(4);
    Dlg_Program->EB_DS_DefaultTolerance->SetValue(1.25);
    Store(3, Record(1));
    OpenChange(3);
    E()->BN_SetDefaultClick();
    EXPECT_EQ(E()->CB_TS_Mode->currentIndex(), 4);
    EXPECT_FALSE(E()->P_Area->isHidden());
    EXPECT_FALSE(E()->BN_Teach->isEnabled());
    EXPECT_EQ(E()->EB_TS_Tolerance->GetValue(), 1.25);
    EXPECT_EQ(E()->EB_TS_ToolName->text(), QString());
    EXPECT_EQ(E()->CB_TS_NextFunction->currentIndex(), 0);
    EXPECT_EQ(CurrentImage.Header.DefaultTolerance, 300);
    // The dialog now counts as changed: the close box asks.
    prompts->Answer(MsgResult::No);
    EXPECT_TRUE(E()->FormCloseQuery(QDialog::Rejected));
    EXPECT_EQ(prompts->shown.size(), 1u);
}

}  // namespace
