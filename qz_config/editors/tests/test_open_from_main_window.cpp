// The settings dialog as the main window creates and shows it: after New, with the new
// configuration in its controls.
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "ProgramFixture.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"

namespace {

TEST(SettingsFromTheMainWindow, NewShowsTheDialogWithTheNewConfiguration)
{
    TestApp();
    ScriptedPrompts prompts;
    ResetConfigGlobals();
    ResetMainState();
    const char* app = std::getenv("QZ_APP_DIR");
    SetProgramFolder(app ? app : QZ_APP_ROOT);
    UsePrivateInstanceLock();
    CreateForms();
    ASSERT_GE(FormCreationOrder.size(), 3);
    EXPECT_EQ(FormCreationOrder.mid(0, 3), QStringList({"Frm_Main", "Dlg_AdvancedOptions", "Dlg_Program"}));
    ASSERT_NE(Dlg_Program, nullptr);
    ASSERT_NE(Dlg_AdvancedOptions, nullptr);

    prompts.AnswerChoice(0);        // the standard variant
    prompts.AnswerChoice(1);        // with the setup geometry in use
    prompts.Answer(MsgResult::No);  // closed without saving the new configuration
    bool shown = false;
    double tolerance = 0;
    bool setupTab = false;
    QString caption;
    QTimer::singleShot(0, Dlg_Program, [&] {
        shown = Dlg_Program->isVisible();
        tolerance = Dlg_Program->EB_DS_DefaultTolerance->GetValue();
        setupTab = Dlg_Program->PGC_Settings->isTabVisible(PAGE_SETUP);
        caption = Dlg_Program->windowTitle();
        Dlg_Program->BN_Close->click();
    });
    Frm_Main->New1Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(tolerance, 10.0);  // what the new configuration's geometry option sets
    EXPECT_TRUE(setupTab);
    EXPECT_TRUE(caption.startsWith(Disk(145, true)));
    EXPECT_FALSE(Dlg_Program->isVisible());
    EXPECT_EQ(WindowMode, 1);
    // The two questions of a new configuration, the question on closing a configuration never
    // saved, and no message besides.
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[2].text, DiskText(250, false));
    DestroyForms();
    ReleaseInstanceLock();
    EXPECT_EQ(Dlg_Program, nullptr);
}

}  // namespace
