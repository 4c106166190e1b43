// The test scan of the settings dialog through the whole program: the main loop sends the
// setup-teach message to the simulated device, takes its acknowledge, and the status answer
// with the measured angle reaches the setup page.
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "MainLoopFixture.h"
#include "setup/SetupTeachService.h"

namespace {

using TestScanThroughTheMainLoop = MainLoopFixture;

TEST_F(TestScanThroughTheMainLoop, MeasuredAngleAndToolLengthOnTheSetupPage)
{
    model->Locked([](qzsim::DeviceModel& d) {
        d.Extension<qzsim::SetupTeachService>()->measuredAngle() = 10000;
        d.Extension<qzsim::SetupTeachService>()->pollsUntilResult() = 2;
    });
    FamilyFlag10 = 0;
    SetImageDefaults();
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentImage.Header.SetupFlag = 1;
    CurrentImage.Header.VertDistance = 5000;
    CurrentImage.Header.RefAngle90 = 9000;
    CurrentImage.Header.RefToolLength = 10000;
    Dlg_Program->FormActivate();
    Dlg_Program->BN_TestScan->click();
    const DeviceMessage sent = MessageQueue.Slots[0];

    bool done = false;
    for (int i = 0; i < 1500 && !done; ++i) {
        Frm_Main->Timer1Timer();
        done = Dlg_Program->L_ScanToolLength->text() != "---";
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(Dlg_Program->L_ScanObjAngle->text(), QLocale().toString(100.0, 'g', QLocale::FloatingPointShortest));
    EXPECT_EQ(Dlg_Program->L_ScanToolLength->text(), "91.18");
    EXPECT_EQ(TeachResultTarget, -1);
    EXPECT_EQ(MessageQueue.Count, 0);
    model->Locked([&](qzsim::DeviceModel& d) {
        const auto& got = d.Extension<qzsim::SetupTeachService>()->received();
        ASSERT_EQ(got.size(), 1u);
        for (size_t k = 0; k < 55; ++k) EXPECT_EQ(got[0][k], sent.bytes[4 + k]) << "payload byte " << k;
    });
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
