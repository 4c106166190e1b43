// The setup wizards through the whole program against the simulated device: the main loop sends
// each setup teach, the device measures the tools of its own geometry, the answers fill the
// wizard's panels, and the three-tool wizard opened by Configurate recovers that geometry.
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "MainLoopFixture.h"
#include "setup/SetupTeachService.h"
#include "setup/UDlg_Setup_1Tool_M1.h"
#include "setup/UDlg_Setup_1Tool_M2.h"
#include "setup/UDlg_Setup_3Tool.h"
#include "texts/Conversions.h"
#include "texts/ui/TPanel.h"

namespace {

class SetupThroughTheMainLoop : public MainLoopFixture {
protected:
    void SetUp() override
    {
        MainLoopFixture::SetUp();
        DecimalSeparator = u'.';
        FamilyFlag10 = 0;
        SetImageDefaults();
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        CurrentImage.Header.SetupFlag = 1;
        model->Locked([](qzsim::DeviceModel& d) { d.Extension<qzsim::SetupTeachService>()->pollsUntilResult() = 1; });
    }

    // Ticks the main loop by hand until the teach target has been answered.
    bool TickUntilAnswered()
    {
        for (int i = 0; i < 1500; ++i) {
            Frm_Main->Timer1Timer();
            if (TeachResultTarget == -1 && MessageQueue.Count == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "target " << TeachResultTarget << " queued " << MessageQueue.Count;
        return false;
    }
};

TEST_F(SetupThroughTheMainLoop, AnOkAnswerFillsThePanelAndAKoChangesNothing)
{
    model->Locked([](qzsim::DeviceModel& d) {
        d.Extension<qzsim::SetupTeachService>()->sequence() = {{true, 12345}, {false, 0}};
    });
    Dlg_Program->FormActivate();  // resets the wizards (and warns that the geometry is missing)
    prompts.Clear();
    Dlg_Setup_1Tool_M2->BN_SU_Teach1->click();
    ASSERT_TRUE(TickUntilAnswered());
    EXPECT_EQ(Dlg_Setup_1Tool_M2->P_ObjAngle1->text(), "123.45");
    EXPECT_TRUE(Dlg_Setup_1Tool_M2->BN_Calculate->isEnabled());
    EXPECT_FALSE(Dlg_Setup_3Tool->BN_Calculate->isEnabled());
    EXPECT_TRUE(Dlg_Setup_1Tool_M1->P_ObjAngle1->text().isEmpty());

    Dlg_Setup_1Tool_M2->BN_SU_Teach1->click();
    ASSERT_TRUE(TickUntilAnswered());
    EXPECT_EQ(Dlg_Setup_1Tool_M2->P_ObjAngle1->text(), "123.45");
    EXPECT_TRUE(prompts.shown.empty()) << prompts.LastText();
}

TEST_F(SetupThroughTheMainLoop, ThreeToolWizardFromConfigurateRecoversTheDeviceGeometry)
{
    // The device's scanner: 50 mm above the axis, perpendicular at 95 degrees, foot at 100 mm;
    // tools of 60 and 90 mm end before the foot, one of 140 mm beyond it.
    model->Locked([](qzsim::DeviceModel& d) {
        d.Extension<qzsim::SetupTeachService>()->sequence() = qzsim::MeasureTools(50, 95, 100, {60, 90, 140});
    });
    Dlg_Program->FormActivate();
    prompts.Clear();
    Dlg_Program->RBG_SU_SelectMode->setItemIndex(2);
    TDlg_Setup_3Tool* w = Dlg_Setup_3Tool;
    bool answered = true;
    QTimer::singleShot(0, w, [&] {
        w->EB_ToolLength1->SetValue(60);
        w->EB_ToolLength2->SetValue(90);
        w->EB_ToolLength3->SetValue(140);
        for (QPushButton* teach : {w->BN_SU_Teach1, w->BN_SU_Teach2, w->BN_SU_Teach3}) {
            teach->click();
            answered = answered && TickUntilAnswered();
        }
        w->BN_Calculate->click();
        w->BN_Close->click();
    });
    Dlg_Program->BN_SU_Activate->click();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.LastText();
    EXPECT_NEAR(Dlg_Program->EB_VertDistance->GetValue(), 50.0, 0.02);
    EXPECT_NEAR(Dlg_Program->EB_RefAngle90->GetValue(), 95.0, 0.02);
    EXPECT_NEAR(Dlg_Program->EB_RefToolLength->GetValue(), 100.0, 0.02);
    EXPECT_NEAR(CurrentImage.Header.VertDistance, 5000, 2);
    EXPECT_TRUE(Dlg_Program->BN_TestScan->isEnabled());
}

}  // namespace
