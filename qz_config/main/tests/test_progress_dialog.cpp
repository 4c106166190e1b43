// The progress window driven through the transfer code's seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>

#include "main/UDlg_Progress.h"
#include "testsupport/QtTestApp.h"

TEST(ProgressDialog, DrivenThroughTheSeam)
{
    TestApp();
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
