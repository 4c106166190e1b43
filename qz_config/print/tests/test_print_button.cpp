// The print-out from the GUI: the settings dialog's Print button, the print dialog answered with
// a PDF file, for a configuration opened from a file and for one read from the simulated device.
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "MainFixture.h"
#include "TextEdit.h"
#include "config/ConfigImage.h"
#include "config/ConfigService.h"
#include "config/FunctionRows.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/UDlg_SrcAuswahl.h"
#include "print/PrintConfiguration.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "transfer/Transfer.h"

namespace {

QString Disk(int16_t n, bool strip = false) { return QString::fromStdU16String(DiskText(n, strip)); }

QString PdfText(const std::string& path)
{
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintButton : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        pdf = appDir + "/print.pdf";
        saved = PrintServices;
        PrintServices.Sleep = [this](int ms) { waited += ms; };
    }
    void TearDown() override
    {
        PrintServices = saved;
        MainFixture::TearDown();
    }

    // Once the settings dialog shows: `edit` changes it, Print prints into the PDF file, and the
    // dialog is ended (past any question about its changes).
    // The print dialog is answered with `file`, or cancelled when it is empty.
    void PrintWhenShown(const std::function<void()>& edit, const std::string& file)
    {
        prompts->AnswerPrinter(file);
        auto* poll = new QTimer(Dlg_Program);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [this, poll, edit] {
            if (!Dlg_Program->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            edit();
            printEnabled = Dlg_Program->BN_Print->isEnabled();
            QTest::mouseClick(Dlg_Program->BN_Print, Qt::LeftButton);
            // Close without saving (the question comes when the dialog holds changes): the edits were
            // only there to be printed.
            prompts->Answer(MsgResult::No);
            Dlg_Program->done(1);
        });
        poll->start();
    }

    TPrintServices saved;
    int waited = 0;
    bool printEnabled = false;
    std::string pdf;
};

TEST_F(PrintButton, AConfigurationOpenedFromAFile)
{
    SetImageDefaults();
    ConfigImage image = CurrentImage;
    for (int n : {0, 1, 2}) {
        image.Functions[n].Used = 1;
        std::snprintf(image.Functions[n].ToolName, TOOL_NAME_SIZE, "Mill %d", n);
    }
    const std::string path = appDir + "/CD_DATA/line7.CDX";
    ASSERT_TRUE(WriteConfigFile(path, image));
    prompts->AnswerFile(path);
    QTimer::singleShot(0, [] { Dlg_SrcAuswahl->BN_File->click(); });
    // A value typed and not saved is printed as typed.
    PrintWhenShown(
        [] {
            Dlg_AdvancedOptions->EB_GS_Position2->clear();
            QTest::keyClicks(Dlg_AdvancedOptions->EB_GS_Position2, QStringLiteral("77.5"));
        },
        pdf);
    Frm_Main->Open1Click();

    EXPECT_TRUE(printEnabled);
    EXPECT_EQ(prompts->printDialogs, 1);
    EXPECT_EQ(waited, 5000);
    EXPECT_EQ(LongOperationActive, 0);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("QZ Talvo9 Configuration")));
    EXPECT_TRUE(text.contains(QStringLiteral("/ line7.CDX")));
    EXPECT_EQ(text.count(Disk(318) + QString(19, u'-')), 2);
    EXPECT_TRUE(text.contains(QRegularExpression(Disk(234, true) + ": +77[.,]5")));
    EXPECT_TRUE(text.contains(Disk(457, true) + ":"));
    for (int n : {0, 1, 2}) EXPECT_TRUE(text.contains(QStringLiteral("Mill %1").arg(n))) << n;
    // No message besides the question about closing with changes.
    for (const auto& shown : prompts->shown) EXPECT_EQ(shown.text, DiskText(250, false)) << prompts->LastText();
}

TEST_F(PrintButton, AConfigurationReadFromTheDevice)
{
    // The device holds three functions.
    SetImageDefaults();
    for (uint16_t n : {4, 5, 40}) {
        FunctionRecord r{};
        InitFunctionRecord(CurrentImage.Header, r);
        r.Used = 1;
        std::snprintf(r.ToolName, TOOL_NAME_SIZE, "Tap %d", n);
        std::array<uint8_t, qzsim::kPackedFunctionSize> packed{};
        PackFunctionRecord(r, packed.data());
        model->Locked([&](qzsim::DeviceModel&) {
            config->Store(n, packed);
            return 0;
        });
    }
    CurrentImage = ConfigImage{};
    GoOnline();
    Tick();
    ASSERT_EQ(LoadFromDeviceThroughSourceChoice(), 1);
    ASSERT_EQ(CurrentDataPath.SourceKind, SOURCE_DEVICE);
    PrintWhenShown([] {}, pdf);
    Dlg_Program->ShowModal();

    EXPECT_TRUE(printEnabled);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("/ Controller")));
    EXPECT_TRUE(text.contains(QString::fromStdU16String(FormatVersion(DeviceFirmwareVersion))));
    EXPECT_TRUE(text.contains(QString::fromStdU16String(FormatVersion(DeviceLoaderVersion))));
    EXPECT_FALSE(text.contains(QString(19, u'-')));
    // Every function of the configuration has its line in the table.
    ASSERT_EQ(FunctionRows.size(), 3u);
    for (int n : {4, 5, 40}) EXPECT_TRUE(text.contains(QStringLiteral("Tap %1").arg(n))) << n;
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\n *\\d{3}[^\\n]*(abs|rel)"))), int(FunctionRows.size()));
    EXPECT_EQ(LongOperationActive, 0);
}

TEST_F(PrintButton, CancellingThePrintDialogPrintsNothing)
{
    SetImageDefaults();
    CurrentDataPath.SourceKind = SOURCE_FILE;
    CurrentDataPath.FilePath = "NEWFILE";
    PrintWhenShown([] {}, "");
    Dlg_Program->ShowModal();
    EXPECT_TRUE(printEnabled);
    EXPECT_EQ(prompts->printDialogs, 1);
    EXPECT_EQ(waited, 0);
    for (const auto& shown : prompts->shown) EXPECT_EQ(shown.text, DiskText(250, false)) << prompts->LastText();
}

}  // namespace
