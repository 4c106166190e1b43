// The settings dialog's Print, Save and Save As.
#include <QPrinter>
#include <QPushButton>
#include <cstring>

#include "ProgramFixture.h"

namespace {

class PrintCommand : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        for (int n = 0; n < 3; ++n) CurrentImage.Functions[n] = UsedRecord(CurrentImage);
        RebuildFunctionRows();
        SavedImage = CurrentImage;
    }
    // A stand-in print-out: what it was given.
    void InstallPrintOut()
    {
        ProgramDialogServices.PrintConfiguration = [this](QPrinter& printer) {
            ++printed;
            pdfFormat = printer.outputFormat() == QPrinter::PdfFormat;
            file = printer.outputFileName().toStdString();
            printedHeader = PrintImage.Header;
        };
    }
    int printed = 0;
    bool pdfFormat = false;
    std::string file;
    ConfigHeader printedHeader{};
};

TEST_F(PrintCommand, DisabledWithoutThePrintOut)
{
    Activate();
    program->KeepUnbuiltCommandsDisabled();
    EXPECT_FALSE(program->BN_Print->isEnabled());
    program->BN_PrintClick();  // reached anyway: no dialog, nothing printed
    EXPECT_EQ(prompts.printDialogs, 0);
}

TEST_F(PrintCommand, PrintsTheSettingsAsShownIntoTheChosenFile)
{
    InstallPrintOut();
    Activate();
    program->KeepUnbuiltCommandsDisabled();
    ASSERT_TRUE(program->BN_Print->isEnabled());
    program->EB_DS_DefaultAngle->SetValue(12.5);
    const ConfigImage before = CurrentImage;
    prompts.AnswerPrinter("/tmp/qz_print_test.pdf");
    program->BN_Print->click();
    EXPECT_EQ(prompts.printDialogs, 1);
    ASSERT_EQ(printed, 1);
    EXPECT_TRUE(pdfFormat);
    EXPECT_EQ(file, "/tmp/qz_print_test.pdf");
    EXPECT_EQ(printedHeader.DefaultAngle, 1250);
    // The edit reaches the print-out only: the image being edited is untouched.
    EXPECT_EQ(std::memcmp(&before, &CurrentImage, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&PrintImage.Functions, &CurrentImage.Functions, sizeof PrintImage.Functions), 0);
}

TEST_F(PrintCommand, CancelledDialogPrintsNothing)
{
    InstallPrintOut();
    Activate();
    program->KeepUnbuiltCommandsDisabled();
    program->EB_DS_DefaultAngle->SetValue(7);
    prompts.AnswerPrinter("");
    program->BN_Print->click();
    EXPECT_EQ(prompts.printDialogs, 1);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(PrintImage.Header.DefaultAngle, 700);
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
