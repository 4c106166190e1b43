// The progress window driven through the transfer code's seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>

#include "main/UDlg_Progress.h"

namespace {
// One application for the executable, destroyed at its end so that Qt releases its fonts.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_progress_dialog";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

QApplication& App() { return *static_cast<QApplication*>(QCoreApplication::instance()); }
}  // namespace

TEST(ProgressDialog, DrivenThroughTheSeam)
{
    App();
    QWidget owner;
    owner.resize(800, 600);
    TDlg_ProgressBar dialog(&owner);
    EXPECT_EQ(dialog.objectName(), "Dlg_ProgressBar");
    EXPECT_EQ(dialog.windowTitle(), "Saving Data to QZ");
    EXPECT_EQ(dialog.ProgressBar1->objectName(), "ProgressBar1");
    EXPECT_EQ(dialog.ProgressBar1->minimum(), 0);
    EXPECT_EQ(dialog.ProgressBar1->maximum(), 100);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    ProgressWindow* previous = SetProgressWindow(&dialog);
    ProgressWindow& w = GetProgressWindow();
    w.SetCaption(u"Reading");
    w.Show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), "Reading");
    w.SetPosition(42);
    EXPECT_EQ(dialog.ProgressBar1->value(), 42);
    w.Hide();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ProgressBar1->value(), 42);  // keeps its last position
    SetProgressWindow(previous);
    EXPECT_NE(&GetProgressWindow(), static_cast<ProgressWindow*>(&dialog));
}
