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
#include "testsupport/QtTestApp.h"

#include <QFontInfo>
#include <array>
#include <cstdio>

namespace {

QString RunTool(const QString& program, const QStringList& arguments)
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
    pages.text = RunTool("pdftotext", {"-layout", file, "-"}).split(u'\f');
    if (!pages.text.isEmpty() && pages.text.back().trimmed().isEmpty()) pages.text.removeLast();
    const QString info = RunTool("pdfinfo", {"-f", "1", "-l", "999", file});
    static const QRegularExpression size(QStringLiteral("Page +\\d+ size: +([\\d.]+) x ([\\d.]+)"));
    for (auto m = size.globalMatch(info); m.hasNext();) {
        const auto match = m.next();
        pages.landscape.push_back(match.captured(1).toDouble() > match.captured(2).toDouble());
    }
    return pages;
}

// A word of a PDF page as pdftotext -bbox gives it, in points from the page's top-left corner.
struct PdfWord {
    int page;
    double xMin, yMin, xMax, yMax;
    QString text;
    double Middle() const { return (yMin + yMax) / 2; }
    bool SameLine(const PdfWord& o) const { return page == o.page && std::abs(Middle() - o.Middle()) < 1.5; }
};

void PrintTo(const PdfWord& w, std::ostream* out)
{
    *out << '"' << w.text.toStdString() << "\" page " << w.page << " at " << w.xMin << ',' << w.yMin << " to " << w.xMax
         << ',' << w.yMax;
}

// Every word of a PDF file in reading order: page by page, line by line, left to right.
std::vector<PdfWord> ReadWords(const std::string& path)
{
    const QString html = RunTool("pdftotext", {"-bbox", QString::fromStdString(path), "-"});
    static const QRegularExpression item(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    int page = -1;
    for (auto m = item.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        if (match.captured(0) == QStringLiteral("<page ")) {
            ++page;
            continue;
        }
        QString text = match.captured(5);
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'");
        text.replace("&apos;", "'").replace("&amp;", "&");
        words.push_back({page, match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                         match.captured(4).toDouble(), text});
    }
    std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        if (a.page != b.page) return a.page < b.page;
        if (!a.SameLine(b)) return a.Middle() < b.Middle();
        return a.xMin < b.xMin;
    });
    return words;
}

// The words of a PDF file read in order: each call takes the words that spell one printed
// text, and fails where the text is missing, out of order or run together with the next.
class WordStream {
public:
    explicit WordStream(std::vector<PdfWord> words) : words_(std::move(words)) {}

    std::vector<PdfWord> Take(const QString& text)
    {
        QString rest = text;
        rest.remove(QRegularExpression(QStringLiteral("\\s")));
        std::vector<PdfWord> taken;
        while (!rest.isEmpty() && !failed) {
            if (at >= words_.size()) {
                ADD_FAILURE() << "missing at the end: " << rest.toStdString();
                failed = true;
            } else if (!rest.startsWith(words_[at].text)) {
                ADD_FAILURE() << "printed " << ::testing::PrintToString(words_[at]) << " where \"" << rest.toStdString()
                              << "\" (of \"" << text.toStdString() << "\") belongs";
                failed = true;
            } else {
                rest.remove(0, words_[at].text.size());
                taken.push_back(words_[at++]);
            }
        }
        return taken;
    }
    // The words of the line that the next word begins.
    std::vector<PdfWord> NextLine() const
    {
        std::vector<PdfWord> line;
        for (size_t i = at; i < words_.size() && words_[i].SameLine(words_[at]); ++i) line.push_back(words_[i]);
        return line;
    }
    bool FirstOnPage() const { return at == 0 || at >= words_.size() || words_[at - 1].page != words_[at].page; }
    bool AtEnd() const { return at >= words_.size(); }

    size_t at = 0;
    bool failed = false;

private:
    std::vector<PdfWord> words_;
};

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
        QPageLayout layout = printer.pageLayout();
        portraitArea = layout.paintRectPoints();
        layout.setOrientation(QPageLayout::Landscape);
        landscapeArea = layout.paintRectPoints();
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

    // Every word inside the printable area of its page.
    static void ExpectInside(const std::vector<PdfWord>& words, const QRect& area)
    {
        for (const PdfWord& w : words)
            EXPECT_TRUE(w.xMin >= area.left() - 0.5 && w.xMax <= area.right() + 1.5 && w.yMin >= area.top() - 0.5 &&
                        w.yMax <= area.bottom() + 1.5)
                << ::testing::PrintToString(w) << " lies beyond the printable area";
    }

    // Document 1 read back: the heading block and every report line once, in order; each label
    // at its column, each value in the one value column beside its label's last line with a
    // blank at least between them; the fixed page break, and further pages only where a page
    // is full; nothing beyond the printable area.
    void ExpectReport(WordStream& words)
    {
        const QString date = QLocale().toString(PrintServices.Now(), QLocale::ShortFormat);
        const std::vector<PdfWord> title = words.Take(QStringLiteral("QZ Talvo9 Configuration"));
        ASSERT_FALSE(words.failed);
        ExpectInside(title, portraitArea);
        const std::vector<PdfWord> dated = words.Take(Labeled(Disk(211)) + date);
        ASSERT_FALSE(words.failed);
        EXPECT_TRUE(dated.front().SameLine(title.front()));
        ExpectInside(dated, portraitArea);

        std::vector<TReportLine> lines = BuildHeadingLines();
        const std::vector<TReportLine> report = BuildReportLines();
        lines.insert(lines.end(), report.begin(), report.end());
        std::map<int, double> labelX;
        struct Beside {
            PdfWord label;  // the label's last word
            PdfWord value;  // the value's first
            int blanks;     // the blanks that begin the value
        };
        std::vector<Beside> besides;
        std::vector<PdfWord> lineStarts;
        bool fixedBreak = false;
        int page = title.front().page;
        for (const TReportLine& line : lines) {
            if (line.Number == 0) {
                fixedBreak = true;
                continue;
            }
            SCOPED_TRACE(line.Label.toStdString());
            const bool firstOnPage = words.FirstOnPage();
            const std::vector<PdfWord> label = words.Take(line.Label);
            ASSERT_FALSE(words.failed);
            ExpectInside(label, portraitArea);
            if (fixedBreak) {
                EXPECT_EQ(label.front().page, page + 1) << "the fixed page break";
                EXPECT_TRUE(firstOnPage) << "the fixed page break";
            } else if (label.front().page != page) {
                // A page begun before the break only where the line would pass the page's bottom.
                EXPECT_EQ(label.front().page, page + 1);
                ASSERT_GE(lineStarts.size(), 2u);
                const double step = lineStarts[1].yMin - lineStarts[0].yMin;
                EXPECT_GT(lineStarts.back().yMax + 2 * step, portraitArea.bottom()) << "a page begun too early";
            }
            fixedBreak = false;
            page = label.front().page;
            lineStarts.push_back(label.front());
            if (!labelX.count(line.Column)) labelX[line.Column] = label.front().xMin;
            EXPECT_NEAR(label.front().xMin, labelX[line.Column], 0.5) << "label column";
            if (!line.HasValue) continue;
            const std::vector<PdfWord> value = words.Take(line.Value);
            ASSERT_FALSE(words.failed);
            ExpectInside(value, portraitArea);
            if (value.empty()) continue;
            EXPECT_TRUE(value.front().SameLine(label.back())) << "the value beside its label's last line";
            // A value that begins with blanks (the data source's " / ") begins that much right.
            const qsizetype blanks = line.Value.size() - QString(line.Value).remove(QRegularExpression("^ +")).size();
            besides.push_back({label.back(), value.front(), int(blanks)});
        }
        // One character width is half the step from the label column at 4 to the one at 6.
        ASSERT_EQ(labelX.size(), 2u);
        const double w = (labelX[6] - labelX[4]) / 2;
        EXPECT_NEAR(labelX[4], portraitArea.left() + 4 * w, 1);
        ASSERT_FALSE(besides.empty());
        const double valueX = besides.back().value.xMin - besides.back().blanks * w;
        for (const Beside& b : besides) {
            SCOPED_TRACE(::testing::PrintToString(b.label));
            EXPECT_NEAR(b.value.xMin - b.blanks * w, valueX, 0.5) << "value column";
            EXPECT_GE(b.value.xMin - b.label.xMax, 0.9 * w) << "a label touches its value";
        }
    }

    // Document 2 read back: the title, then every heading whole, each heading line starting at
    // its column's start; every row of the function list once, in order, each cell under its
    // heading (texts starting at the column's start, numbers ending together) and clear of the
    // next column; nothing beyond the printable area.
    void ExpectTable(WordStream& words)
    {
        ASSERT_TRUE(words.FirstOnPage()) << "the table begins on a page of its own";
        const std::vector<PdfWord> title = words.Take(Disk(81, true) + ":");
        ASSERT_FALSE(words.failed);
        ExpectInside(title, landscapeArea);
        // The character width of the table's font: from the first row's function number (or,
        // without rows, from a title in Latin letters), as CJK characters are wider.
        auto widthOf = [](const PdfWord& word) { return (word.xMax - word.xMin) / double(word.text.size()); };
        double w = title.front().text.front().unicode() < 0x100 ? widthOf(title.front()) : 1.0;

        const auto headings = FunctionTableHeadings();
        std::array<QString, FUNCTION_ROW_CELLS> rest;
        for (size_t i = 0; i < rest.size(); ++i) rest[i] = QString(headings[i]).remove(u' ');
        std::array<double, FUNCTION_ROW_CELLS> start;
        start.fill(-1);
        std::array<std::vector<PdfWord>, FUNCTION_ROW_CELLS> headingWords;
        for (int lineCount = 0; std::any_of(rest.begin(), rest.end(), [](const QString& r) { return !r.isEmpty(); });
             ++lineCount) {
            ASSERT_LT(lineCount, 3) << "the headings take two lines at most";
            const std::vector<PdfWord> line = words.NextLine();
            ASSERT_FALSE(line.empty());
            EXPECT_TRUE(line.front().page == title.front().page && line.front().yMin > title.front().yMin);
            size_t at = 0;
            for (size_t i = 0; i < rest.size(); ++i) {
                if (at >= line.size() || rest[i].isEmpty() || !rest[i].startsWith(line[at].text)) continue;
                if (start[i] < 0) start[i] = line[at].xMin;
                EXPECT_NEAR(line[at].xMin, start[i], 0.5) << "a heading's second line starts at its column";
                while (at < line.size() && !rest[i].isEmpty() && rest[i].startsWith(line[at].text)) {
                    rest[i].remove(0, line[at].text.size());
                    headingWords[i].push_back(line[at++]);
                }
            }
            ASSERT_EQ(at, line.size()) << "not a heading: " << ::testing::PrintToString(line[at]);
            ExpectInside(line, landscapeArea);
            words.at += line.size();
        }
        for (size_t i = 0; i < start.size(); ++i) {
            SCOPED_TRACE(headings[i].toStdString());
            EXPECT_TRUE(rest[i].isEmpty()) << "heading cut";
            if (i > 0) {
                EXPECT_GT(start[i], start[i - 1]) << "headings in the order of their columns";
            }
        }
        if (!FunctionRows.empty() && !words.AtEnd()) w = widthOf(words.NextLine().front());
        // A column ends a blank before the next column's heading.
        auto end = [&](size_t i) {
            return i + 1 < start.size() ? start[i + 1] - 0.9 * w : landscapeArea.right() + 1.5;
        };
        for (size_t i = 0; i < start.size(); ++i) {
            ExpectInside(headingWords[i], landscapeArea);
            for (const PdfWord& word : headingWords[i])
                EXPECT_LE(word.xMax, end(i)) << "heading runs into the next: " << ::testing::PrintToString(word);
        }

        std::array<double, FUNCTION_ROW_CELLS> numberEnd;
        numberEnd.fill(-1);
        for (const auto& row : FunctionRows) {
            const QString number = FunctionTableCell(*row, 0);
            SCOPED_TRACE(number.toStdString());
            ASSERT_FALSE(words.AtEnd()) << "row missing";
            const PdfWord first = words.NextLine().front();
            for (int i = 0; i < FUNCTION_ROW_CELLS; ++i) {
                const QString text = FunctionTableCell(*row, i);
                const std::vector<PdfWord> cell = words.Take(text);
                ASSERT_FALSE(words.failed);
                ExpectInside(cell, landscapeArea);
                if (cell.empty()) continue;
                for (const PdfWord& word : cell) {
                    EXPECT_TRUE(word.SameLine(first)) << ::testing::PrintToString(word);
                    EXPECT_GE(word.xMin, start[size_t(i)] - 0.5) << "before its column: " << text.toStdString();
                    EXPECT_LE(word.xMax, end(size_t(i))) << "runs into the next column: " << text.toStdString();
                }
                if (FunctionTableColumns[size_t(i)].alignLeft) {
                    EXPECT_NEAR(cell.front().xMin, start[size_t(i)], 0.5) << text.toStdString();
                } else {
                    if (numberEnd[size_t(i)] < 0) numberEnd[size_t(i)] = cell.back().xMax;
                    EXPECT_NEAR(cell.back().xMax, numberEnd[size_t(i)], 0.5) << text.toStdString();
                }
            }
        }
    }

    // The whole print-out read back: both documents, and nothing else.
    void ExpectPrintOut()
    {
        Print();
        WordStream words(ReadWords(pdf));
        ExpectReport(words);
        if (words.failed || HasFatalFailure()) return;
        ExpectTable(words);
        if (words.failed || HasFatalFailure()) return;
        EXPECT_TRUE(words.AtEnd()) << "printed beyond the table";
    }

    ScratchFolder scratch;
    std::string pdf = scratch.Path("print.pdf").string();
    QRect portraitArea;
    QRect landscapeArea;
};

// Functions whose cells take every form: long mode and output texts, a timed return, the
// intensity's end texts, a large tolerance, relative and special area limits.
void UseVariedFunctions(int count)
{
    for (int n = 0; n < count; ++n) {
        FunctionRecord r = UsedRecord(CurrentImage, std::array<int32_t, 4>{1, 0, 7, 4}[size_t(n % 4)]);
        std::snprintf(r.ToolName, TOOL_NAME_SIZE, "Drill %d", n % 1000);
        r.Intensity = n % 2 == 0 ? 0 : 7;
        r.Tolerance = 100 + n;
        r.Out1Funktion = 12;
        r.Out2Funktion = 10;
        r.Out3Funktion = 7;
        r.Flags = n % 2;
        r.Area1a = n % 3 == 0 ? -12345 : 12345;
        r.Area2b = 0xC003;
        r.NextFunction = n + 1 < count ? n + 1 : -1;
        r.Counter = 12345 * n;
        CurrentImage.Functions[n] = r;
    }
    RebuildFunctionRows();
}

TEST(PrintFont, TheFontHasTheMeasuresOfCourierNew)
{
    TestApp();
    const QFont font = PrintFont();
    EXPECT_TRUE(font.fixedPitch());
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_TRUE(HasCourierNewMetrics(font))
        << "no face with Courier New's measures (fonts-liberation2 provides one); got "
        << QFontInfo(font).family().toStdString();
    // A face of other measures is told apart.
    EXPECT_FALSE(HasCourierNewMetrics(QFont(QStringLiteral("DejaVu Sans"))));
}

TEST_F(PrintPdf, StandardModelReadBack)
{
    UseVariedFunctions(6);
    Activate();
    ExpectPrintOut();
    // The face with Courier New's measures is the one in the file.
    const QString fonts = RunTool("pdffonts", {QString::fromStdString(pdf)});
    EXPECT_TRUE(fonts.contains(QFontInfo(PrintFont()).family().remove(u' '))) << fonts.toStdString();
    EXPECT_EQ(LongOperationActive, 0);
    EXPECT_EQ(waits, std::vector<int>{5000});
}

TEST_F(PrintPdf, SmallModelReadBack)
{
    FamilyFlag10 = 1;
    UseVariedFunctions(4);
    Activate();
    ExpectPrintOut();
    const PdfPages pages = ReadPdf(pdf);
    EXPECT_FALSE(pages.text[0].contains(Disk(273, true)));
    EXPECT_FALSE(pages.text[0].contains(Disk(84, true) + ":"));
}

TEST_F(PrintPdf, SixtyFourFunctionModelReadBack)
{
    FamilyFlag40 = 1;
    UseVariedFunctions(64);
    Activate();
    ExpectPrintOut();
}

TEST_F(PrintPdf, EveryLanguageReadsBack)
{
    UseVariedFunctions(4);
    Activate();
    for (int language = 1; language < 5; ++language) {
        SCOPED_TRACE(language);
        LanguageIndex = language;
        BuildTextFolder();
        RebuildFunctionRows();
        ExpectPrintOut();
    }
    UseStagedTexts();
}

TEST_F(PrintPdf, AnEmptyTableHasItsTitleAndHeadings)
{
    Activate();
    ExpectPrintOut();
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
