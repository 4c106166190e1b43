// The print-out end to end on a Qt printer into a PDF file, read back with pdftotext: the
// report's heading block and sections, both family variants, the pages of each document, a
// value typed but not saved, and a printer that cannot write its file.
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "PrintFixture.h"
#include "config/ConfigImage.h"
#include "print/FunctionTableText.h"

#include <cstdio>

namespace {

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pages of a PDF file: their text (pdftotext -layout) and whether each is landscape.
struct PdfPages {
    QStringList text;
    std::vector<bool> landscape;
    int Portrait() const { return int(std::count(landscape.begin(), landscape.end(), false)); }
    int Landscape() const { return int(std::count(landscape.begin(), landscape.end(), true)); }
};

PdfPages ReadPdf(const std::string& path)
{
    PdfPages pages;
    const QString file = QString::fromStdString(path);
    pages.text = Run("pdftotext", {"-layout", file, "-"}).split(u'\f');
    if (!pages.text.isEmpty() && pages.text.back().trimmed().isEmpty()) pages.text.removeLast();
    const QString info = Run("pdfinfo", {"-f", "1", "-l", "999", file});
    static const QRegularExpression size(QStringLiteral("Page +\\d+ size: +([\\d.]+) x ([\\d.]+)"));
    for (auto m = size.globalMatch(info); m.hasNext();) {
        const auto match = m.next();
        pages.landscape.push_back(match.captured(1).toDouble() > match.captured(2).toDouble());
    }
    return pages;
}

class PrintPdf : public PrintFixture {
protected:
    // The print-out into a PDF file on A4, as the Print button starts it.
    PdfPages Print()
    {
        TakeForm();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(QString::fromStdString(pdf));
        PrintConfiguration(printer);
        return ReadPdf(pdf);
    }

    // Each text in `texts` found in `page` after the one before it.
    static void ExpectInOrder(const QString& page, const QStringList& texts)
    {
        qsizetype at = 0;
        for (const QString& t : texts) {
            const qsizetype found = page.indexOf(t, at);
            EXPECT_GE(found, 0) << "missing or out of order: " << t.toStdString();
            if (found >= 0) at = found + t.size();
        }
    }

    ScratchFolder scratch;
    std::string pdf = scratch.Path("print.pdf").string();
};

TEST_F(PrintPdf, StandardModelReportAndTable)
{
    Activate();
    FillRows(3);
    const PdfPages pages = Print();

    // At 10 points the 60 lines of the first page do not fit on A4: its last lines go on a page
    // of their own before the fixed break; the table takes one landscape page.
    ASSERT_EQ(pages.landscape, (std::vector<bool>{false, false, false, true}));
    ASSERT_EQ(pages.text.size(), 4);
    ExpectInOrder(pages.text[0],
                  {"QZ Talvo9 Configuration", Disk(211) + ":", Disk(212) + ":",
                   QString::fromStdU16String(GetDataSourceSuffix()).trimmed(), Disk(317), Disk(189), Labeled(Disk(92)),
                   Disk(318) + QString(19, u'-'), Labeled(Disk(300)), Disk(203, true) + ":", Disk(82, true) + ":",
                   Disk(90, true) + ":", Disk(273, true) + ":", Disk(353, true) + ":", Disk(77, true) + ":",
                   Disk(294, true) + ":", Disk(84, true) + ":"});
    // Nothing of the first page is lost: its last line stands on the next page.
    EXPECT_TRUE(pages.text[1].contains(Disk(69, true) + ":"));
    ExpectInOrder(pages.text[2], {Disk(201, true) + ":", Disk(198) + ":", Disk(457, true) + ":",
                                  QStringLiteral("Tolerance 11:"), program->RBG_CS_RelaySwitch->title() + ":"});
    ExpectInOrder(pages.text[3], {Disk(81, true) + ":", Disk(155), Disk(220)});
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(pages.text[3].contains(QRegularExpression(QString("\\n *%1 +Tool").arg(i))));
    EXPECT_EQ(LongOperationActive, 0);
    EXPECT_EQ(waits, std::vector<int>{5000});
}

TEST_F(PrintPdf, TheTableListsTheFunctionsAsTheGridsShowThem)
{
    for (int n : {0, 7, 300}) {
        CurrentImage.Functions[n] = UsedRecord(CurrentImage, 1);
        std::snprintf(CurrentImage.Functions[n].ToolName, TOOL_NAME_SIZE, "Drill %d", n);
    }
    RebuildFunctionRows();
    Activate();
    const PdfPages pages = Print();
    ASSERT_EQ(pages.Landscape(), 1);
    const QStringList lines = pages.text.back().split(u'\n');
    int rows = 0;
    for (const auto& row : FunctionRows) {
        // pdftotext gives the row's characters in order; the blanks between them may differ.
        const QString dense = FunctionTableRowLine(*row).remove(u' ');
        bool found = false;
        for (QString line : lines) found = found || line.remove(u' ') == dense;
        EXPECT_TRUE(found) << FunctionTableRowLine(*row).toStdString();
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(pages.text.back().contains(QStringLiteral("Drill 300")));
}

TEST_F(PrintPdf, SmallModelReportOnTwoPages)
{
    FamilyFlag10 = 1;
    Activate();
    const PdfPages pages = Print();
    ASSERT_EQ(pages.landscape, (std::vector<bool>{false, false, true}));
    ExpectInOrder(pages.text[0], {Disk(190), Disk(82, true) + ":", Disk(77, true) + ":",
                                  program->RBG_TS_AlarmOut->title() + ":", Disk(294, true) + ":"});
    EXPECT_FALSE(pages.text[0].contains(Disk(273, true)));
    EXPECT_FALSE(pages.text[0].contains(Disk(84, true) + ":"));
    ExpectInOrder(pages.text[1], {Disk(457, true) + ":", QStringLiteral("Tolerance 00:")});
    EXPECT_FALSE(pages.text[1].contains(Disk(201, true) + ":"));
    // An empty function table: title and heading line on one page.
    ExpectInOrder(pages.text[2], {Disk(81, true) + ":", Disk(155)});
}

TEST_F(PrintPdf, ATypedValueIsPrintedAsTyped)
{
    Activate();
    advanced->EB_GS_Position1->clear();
    QTest::keyClicks(advanced->EB_GS_Position1, QStringLiteral("123.45"));
    const int32_t stored = CurrentImage.Header.Position1;
    const PdfPages pages = Print();
    EXPECT_TRUE(pages.text[0].contains(QRegularExpression(Disk(233, true) + ": +123[.,]45")));
    EXPECT_EQ(CurrentImage.Header.Position1, stored);
}

TEST_F(PrintPdf, TablePagesEndWithTheLastRow)
{
    Activate();
    FillRows(200);
    PdfPages pages = Print();
    ASSERT_GE(pages.Landscape(), 2);
    // The rows the first table page holds, counted in the print-out itself.
    const QString first = pages.text[size_t(pages.Portrait())];
    const int perFirstPage = int(first.count(QRegularExpression(QStringLiteral("\\n *\\d+ +Tool"))));
    ASSERT_GT(perFirstPage, 10);

    FillRows(perFirstPage);
    pages = Print();
    EXPECT_EQ(pages.Landscape(), 1) << "no empty page after a row that fills the page";
    FillRows(perFirstPage + 1);
    pages = Print();
    EXPECT_EQ(pages.Landscape(), 2);
    EXPECT_TRUE(pages.text.back().contains(QRegularExpression(QString("\\n? *%1 +Tool").arg(perFirstPage + 1))));
    EXPECT_FALSE(pages.text.back().contains(Disk(81, true) + ":")) << "the title is not repeated";
}

TEST_F(PrintPdf, ALanguageChangeIsFollowed)
{
    Activate();
    TakeForm();
    PdfPages pages = Print();
    EXPECT_TRUE(pages.text[0].contains(QRegularExpression(Disk(94, true) + ": +" + Disk(100) + "\\b")));
    LanguageIndex = 1;
    BuildTextFolder();
    pages = Print();
    EXPECT_TRUE(pages.text[0].contains(QRegularExpression(Disk(94, true) + ": +" + Disk(100) + "\\b")));
    EXPECT_TRUE(pages.text[0].contains(Disk(212) + ":"));
    UseStagedTexts();
    EXPECT_FALSE(pages.text[0].contains(Disk(212) + ":"));
}

TEST_F(PrintPdf, NoOutputFileMeansNoPrinter)
{
    Activate();
    TakeForm();
    InstallPrintOut();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString());
    ProgramDialogServices.PrintConfiguration(printer);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, StatText(40));
    EXPECT_TRUE(!Dlg_StatusBox || !Dlg_StatusBox->isVisible());
    EXPECT_TRUE(waits.empty());
    RemovePrintOut();
}

TEST_F(PrintPdf, AFileThatCannotBeWrittenIsReported)
{
    Activate();
    TakeForm();
    InstallPrintOut();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(scratch.Path("no-such-folder/print.pdf").string()));
    ProgramDialogServices.PrintConfiguration(printer);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(prompts.shown[0].text, SectionText(200, u"ERR_HOST", ERR_TXT_WIDTH));
    EXPECT_FALSE(Dlg_StatusBox->isVisible());
    EXPECT_EQ(LongOperationActive, 0);
    EXPECT_TRUE(waits.empty());
    RemovePrintOut();
}

}  // namespace
