// The print-out drawn on a printer stand-in: where each line of both documents stands, the
// page breaks, the frame around the documents (printer check, status box, long-operation flag,
// final wait) and a printer failure in the middle.
#include <QLabel>
#include <algorithm>
#include <map>

#include "PrintFixture.h"
#include "editors/HeaderSettings.h"
#include "print/FunctionTable.h"
#include "print/FunctionTableText.h"

namespace {

using Layout = std::map<int, std::pair<int, int>>;  // line number -> page, y in line heights

// Lines `first` to `last` on one page, one line height apart from y (in line heights) on.
void Put(Layout& l, int first, int last, int page, int y)
{
    for (int n = first; n <= last; ++n) l[n] = {page, y + n - first};
}

// Where each report line stands: the standard model on two pages, lines 62 on after the break.
Layout StandardLayout()
{
    Layout l;
    Put(l, 1, 1, 0, 10);
    Put(l, 2, 2, 0, 12);
    Put(l, 3, 23, 0, 13);
    Put(l, 24, 29, 0, 35);
    Put(l, 30, 34, 0, 42);
    Put(l, 35, 41, 0, 48);
    Put(l, 43, 45, 0, 56);
    Put(l, 46, 52, 0, 60);
    Put(l, 53, 56, 0, 68);
    Put(l, 57, 61, 0, 73);
    Put(l, 62, 65, 1, 6);
    Put(l, 66, 71, 1, 11);
    return l;
}

// The small model: without the fieldbus, default and setup sections, with the alarm output.
Layout SmallLayout()
{
    Layout l;
    Put(l, 1, 1, 0, 10);
    Put(l, 2, 15, 0, 12);
    Put(l, 19, 20, 0, 26);
    Put(l, 23, 23, 0, 28);
    Put(l, 35, 38, 0, 30);
    Put(l, 40, 42, 0, 34);
    Put(l, 43, 45, 0, 38);
    Put(l, 66, 71, 1, 6);
    return l;
}

class PrintLayout : public PrintFixture {
protected:
    // Prints the report lines alone, from y = 10h, and checks each line's page, y and columns.
    void ExpectReportLayout(const Layout& expected, int pageHeight, int valueColumn)
    {
        const std::vector<TReportLine> lines = BuildReportLines();
        RecordingTarget t;
        t.SetOrientation(QPageLayout::Portrait);
        t.BeginDoc();
        TPrintUnits u{t.h, t.w, 10 * t.h, pageHeight, t.PageWidth()};
        SetValueColumn(t, u, lines);
        EXPECT_EQ(u.valueX, valueColumn * t.w);
        PrintReportLines(t, u, lines);
        t.EndDoc();

        std::map<int, std::pair<int, int>> printed;
        size_t page = 0, at = 0;
        auto next = [&]() -> const RecordingTarget::Drawn* {
            while (page < t.documents[0].pages.size() && at >= t.documents[0].pages[page].size()) {
                ++page;
                at = 0;
            }
            return page < t.documents[0].pages.size() ? &t.documents[0].pages[page][at++] : nullptr;
        };
        for (const TReportLine& line : lines) {
            if (line.Number == 0) continue;
            const RecordingTarget::Drawn* label = next();
            ASSERT_NE(label, nullptr) << "line " << line.Number;
            EXPECT_EQ(label->text, line.Label) << "line " << line.Number;
            EXPECT_EQ(label->x, line.Column * t.w) << "line " << line.Number;
            EXPECT_EQ(label->y % t.h, 0);
            printed[line.Number] = {int(page), label->y / t.h};
            if (line.HasValue) {
                const RecordingTarget::Drawn* value = next();
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(value->x, u.valueX) << "line " << line.Number;
                EXPECT_GE(value->x, label->x + t.TextWidth(label->text) + t.w) << "a blank after line " << line.Number;
                EXPECT_EQ(value->y, label->y) << "line " << line.Number;
                EXPECT_EQ(value->text, line.Value) << "line " << line.Number;
            }
        }
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(t.documents[0].pages.size(), size_t(expected.rbegin()->second.first + 1));
    }
};

TEST_F(PrintLayout, ReportLinesOfTheStandardModel)
{
    Activate();
    TakeForm();
    // The longest English labels ("Clear counter when teaching:", "Output signal for OK and
    // KO:", 28 characters at 6) move the value column one character width beyond 34.
    ExpectReportLayout(StandardLayout(), 100 * 10, 35);
}

TEST_F(PrintLayout, ReportLinesOfTheSmallModel)
{
    FamilyFlag10 = 1;
    Activate();
    TakeForm();
    // The alarm output's caption is longer still.
    ExpectReportLayout(SmallLayout(), 100 * 10, 36);
}

TEST_F(PrintLayout, ALineBelowThePrintableHeightBeginsANewPage)
{
    Activate();
    TakeForm();
    // 70 line heights: line 54 (at 69h) would end at the page's bottom edge.
    Layout expected = StandardLayout();
    for (int n = 54; n <= 61; ++n) expected[n] = {1, expected[n].second - 65};
    for (int n = 62; n <= 71; ++n) expected[n].first = 2;
    ExpectReportLayout(expected, 70 * 10, 35);
}

TEST_F(PrintLayout, LongLabelsWrapWhereTheValueColumnCannotMove)
{
    Activate();
    TakeForm();
    const std::vector<TReportLine> lines = BuildReportLines();
    // A page 60 characters wide keeps the value column at 34: a label of 28 characters at 6
    // wraps at its last blank that fits, and its value stands beside the label's last line.
    RecordingTarget t;
    t.SetOrientation(QPageLayout::Portrait);
    t.BeginDoc();
    TPrintUnits u{t.h, t.w, 10 * t.h, 1000 * t.h, 60 * t.w};
    SetValueColumn(t, u, lines);
    ASSERT_EQ(u.valueX, 34 * t.w);
    PrintReportLines(t, u, lines);
    t.EndDoc();

    const auto& drawn = t.documents[0].pages[1];  // the page after the fixed break holds lines 62 to 71
    const auto& first = t.documents[0].pages[0];
    ASSERT_FALSE(drawn.empty());
    size_t at = 0;
    int wrapped = 0;
    int previousY = 0;
    for (const TReportLine& line : lines) {
        if (line.Number == 0) break;
        SCOPED_TRACE(line.Number);
        // The label's pieces, each within its room, one line below the other.
        QStringList pieces;
        int y = 0;
        while (at < first.size() && first[at].x == line.Column * t.w) {
            EXPECT_LE(first[at].x + t.TextWidth(first[at].text), (line.HasValue ? 33 : 60) * t.w);
            if (!pieces.isEmpty()) {
                EXPECT_EQ(first[at].y, y + t.h);
            }
            y = first[at].y;
            pieces << first[at++].text;
            if (pieces.join(u' ') == line.Label) break;
        }
        EXPECT_EQ(pieces.join(u' '), line.Label);
        EXPECT_GT(y, previousY);
        previousY = y;
        if (pieces.size() > 1) ++wrapped;
        if (line.HasValue) {
            ASSERT_LT(at, first.size());
            EXPECT_EQ(first[at].x, 34 * t.w);
            EXPECT_EQ(first[at].y, y) << "the value beside the label's last line";
            EXPECT_EQ(first[at++].text, line.Value);
        }
    }
    EXPECT_EQ(at, first.size());
    EXPECT_GE(wrapped, 2);
    EXPECT_EQ(drawn[0].text, Disk(201, true) + ":");
}

TEST_F(PrintLayout, ValuesAsTheControlsShowThem)
{
    CurrentImage.Header.SetupFlag = 1;
    CurrentImage.Header.ReturnTrvMon = 1;
    CurrentImage.Header.TeachCntClear = 0;
    CurrentImage.Header.PowerOnMove = 2;  // bit 0 alone decides
    CurrentImage.Header.RotDir = 1;
    Activate();
    program->RBG_GS_OutPulseTime->setItemIndex(2);
    program->EB_GS_OutputsTime->setText(QStringLiteral("250"));
    program->RBG_GS_DN_Format->setItemIndex(1);
    program->CB_GS_DN_Baudrate->setCurrentIndex(0);
    program->RBG_GS_PB_Format->setItemIndex(0);
    advanced->EB_GS_CrashFreeArea->setText(QStringLiteral("12.34"));
    advanced->RBG_GS_CrashFreeArea->setItemIndex(1);
    TakeForm();
    YesNoTexts = {Disk(100), Disk(101)};

    std::map<int, TReportLine> byNumber;
    for (const TReportLine& line : BuildReportLines()) byNumber[line.Number] = line;
    EXPECT_EQ(byNumber[1].Value, Disk(205, true));
    EXPECT_EQ(byNumber[1].Label, Disk(203, true) + ":");
    EXPECT_EQ(byNumber[5].Value, QStringLiteral("12.34 ") + Disk(232, true));
    EXPECT_EQ(byNumber[10].Value, Disk(101));
    EXPECT_EQ(byNumber[11].Value, Disk(103, true));
    EXPECT_EQ(byNumber[12].Value, Disk(100));
    EXPECT_EQ(byNumber[13].Value, Disk(100));
    EXPECT_EQ(byNumber[26].Value, Disk(278, true));
    EXPECT_EQ(byNumber[32].Value, Disk(279, true));
    EXPECT_EQ(byNumber[34].Value, program->CB_GS_DN_Baudrate->itemText(0));
    EXPECT_EQ(byNumber[41].Value, program->RBG_GS_OutPulseTime->items().at(2) + QStringLiteral("  250"));
    EXPECT_EQ(byNumber[57].Label, Disk(319));
    EXPECT_EQ(byNumber[63].Label, Disk(198) + ":");
    EXPECT_EQ(byNumber[36].Label, program->RBG_GS_Out1->title() + ":");
    EXPECT_EQ(byNumber[67].Label, QStringLiteral("Tolerance 00:"));
    EXPECT_EQ(byNumber[71].Label, program->RBG_CS_RelaySwitch->title() + ":");

    program->RBG_GS_OutPulseTime->setItemIndex(1);
    for (const TReportLine& line : BuildReportLines())
        if (line.Number == 41) {
            EXPECT_EQ(line.Value, program->RBG_GS_OutPulseTime->items().at(1));
        }
}

TEST_F(PrintLayout, EachFieldbusSectionNamesOnlyItsOwnBus)
{
    Activate();
    TakeForm();
    for (int language = 0; language < 5; ++language) {
        SCOPED_TRACE(language);
        LanguageIndex = language;
        BuildTextFolder();
        for (const TReportLine& line : BuildReportLines()) {
            const bool profibus = line.Number >= 24 && line.Number <= 29;
            const bool deviceNet = line.Number >= 30 && line.Number <= 34;
            EXPECT_FALSE(profibus && line.Label.contains("DeviceNet")) << line.Number;
            EXPECT_FALSE(deviceNet && line.Label.contains("PROFIBUS")) << line.Number;
        }
    }
    UseStagedTexts();
}

TEST_F(PrintLayout, AChoiceWithoutSelectionPrintsEmptyAndTheRestGoesOn)
{
    Activate();
    TakeForm();
    advanced->RBG_ScanningMode->setItemIndex(-1);
    program->CB_PB_Protocol->setCurrentIndex(-1);
    RecordingTarget t;
    PrintConfiguration(t);
    ASSERT_EQ(t.documents.size(), 2u);
    std::map<int, TReportLine> byNumber;
    for (const TReportLine& line : BuildReportLines()) byNumber[line.Number] = line;
    EXPECT_EQ(byNumber[14].Value, QString());
    EXPECT_EQ(byNumber[29].Value, QString());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PrintLayout, HeadingBlockByDataSource)
{
    Activate();
    TakeForm();
    struct Case {
        int source;
        QString firmware;
    };
    DeviceFirmwareVersion = {7, 8, 2025, 1, 15, 0, 0};
    for (const Case& c : {Case{SOURCE_FILE, Disk(318) + QString(19, u'-')},
                          Case{SOURCE_DEVICE, QString::fromStdU16String(FormatVersion(DeviceFirmwareVersion))}}) {
        CurrentDataPath.SourceKind = c.source;
        RecordingTarget t;
        PrintConfiguration(t);
        const auto& page = t.documents.at(0).pages.at(0);
        const std::vector<std::tuple<int, int, QString>> expected = {
            {4, 4, QStringLiteral("QZ Talvo9 Configuration")},
            {64, 4, Disk(211) + ":"},
            {74, 4, QLocale().toString(QDateTime(QDate(2026, 3, 4), QTime(5, 6)), QLocale::ShortFormat)},
            {4, 5, Disk(212) + ":"},
            {35, 5, QString::fromStdU16String(GetDataSourceSuffix())},
            {4, 6, Disk(317)},
            {35, 6, Disk(189)},
            {4, 7, Labeled(Disk(92))},
            {35, 7, c.firmware},
            {4, 8, Labeled(Disk(300))},
        };
        ASSERT_GE(page.size(), expected.size() + 1);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(page[i].x, std::get<0>(expected[i]) * t.w) << i;
            EXPECT_EQ(page[i].y, std::get<1>(expected[i]) * t.h) << i;
            EXPECT_EQ(page[i].text, std::get<2>(expected[i])) << i;
        }
        // The values in the report's value column; the first report line one empty line below.
        EXPECT_EQ(page[10].x, 35 * t.w);
        EXPECT_EQ(page[11].y, 10 * t.h);
        EXPECT_EQ(page[12].x, 35 * t.w);
    }
}

TEST_F(PrintLayout, FrameOfThePrintOut)
{
    Activate();
    TakeForm();
    FillRows(3);
    RecordingTarget t;
    PrintConfiguration(t);

    ASSERT_EQ(t.documents.size(), 2u);
    const auto& report = t.documents[0];
    const auto& table = t.documents[1];
    EXPECT_EQ(report.orientation, QPageLayout::Portrait);
    EXPECT_EQ(report.pointSize, 10);
    EXPECT_EQ(report.title, QStringLiteral("My Print Job"));
    EXPECT_TRUE(report.statusBoxShown);
    EXPECT_EQ(report.longOperation, 1);
    EXPECT_EQ(table.orientation, QPageLayout::Landscape);
    EXPECT_EQ(table.pointSize, 8);
    EXPECT_EQ(table.title, QStringLiteral("My Print Job"));
    EXPECT_TRUE(report.ended && table.ended && t.finished);
    EXPECT_EQ(Dlg_StatusBox->windowTitle(), Disk(116, true));
    EXPECT_EQ(Dlg_StatusBox->Label1->text(), Disk(117, true));

    // The wait at the end, with the box still shown; afterwards the box is gone.
    EXPECT_EQ(waits, std::vector<int>{5000});
    EXPECT_TRUE(boxShownWhileWaiting);
    EXPECT_EQ(flagWhileWaiting, 1);
    EXPECT_FALSE(Dlg_StatusBox->isVisible());
    EXPECT_EQ(LongOperationActive, 0);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PrintLayout, NoPrinterShowsOnlyTheBox)
{
    Activate();
    TakeForm();
    LongOperationActive = 0;
    RecordingTarget t;
    t.hasPrinter = false;
    PrintConfiguration(t);
    EXPECT_TRUE(t.documents.empty());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(prompts.shown[0].text, StatText(40));
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(!Dlg_StatusBox || !Dlg_StatusBox->isVisible());
    EXPECT_EQ(LongOperationActive, 0);
    // The yes/no texts are looked up all the same.
    EXPECT_EQ(YesNoTexts[1], Disk(101));
}

TEST_F(PrintLayout, AFailureMidPrintHidesTheBoxAndClearsTheFlag)
{
    Activate();
    TakeForm();
    for (int failAt : {0, 30, 200}) {
        SCOPED_TRACE(failAt);
        FillRows(100);
        RecordingTarget t;
        t.failAtText = failAt;
        EXPECT_THROW(PrintConfiguration(t), TPrintFailure);
        EXPECT_FALSE(Dlg_StatusBox->isVisible());
        EXPECT_EQ(LongOperationActive, 0);
        EXPECT_TRUE(waits.empty());
        EXPECT_FALSE(t.finished);
    }
}

TEST_F(PrintLayout, ALanguageChangeBetweenTwoPrintOuts)
{
    Activate();
    TakeForm();
    RecordingTarget english;
    PrintConfiguration(english);
    LanguageIndex = 1;
    BuildTextFolder();
    RecordingTarget german;
    PrintConfiguration(german);
    UseStagedTexts();
    const QString englishLabel = english.documents[0].pages[0][3].text;
    const QString germanLabel = german.documents[0].pages[0][3].text;
    EXPECT_NE(englishLabel, germanLabel);
    LanguageIndex = 1;
    BuildTextFolder();
    EXPECT_EQ(germanLabel, Disk(212) + ":");
    EXPECT_EQ(YesNoTexts[0], Disk(100));
    UseStagedTexts();
}

// The drawn texts of a table page by line: y -> the texts of that line, left to right.
std::map<int, std::vector<RecordingTarget::Drawn>> ByLine(const std::vector<RecordingTarget::Drawn>& page)
{
    std::map<int, std::vector<RecordingTarget::Drawn>> lines;
    for (const auto& d : page) lines[d.y].push_back(d);
    for (auto& [y, line] : lines)
        std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    return lines;
}

TEST_F(PrintLayout, FunctionTablePages)
{
    // A landscape page of 10 line heights. The English headings take two lines where a column is
    // narrower than its heading ("Next on KO" over four characters), so the rows stand from 5h
    // on the first page (4 rows) and from 2h on the others (7 rows); a page is begun only for a
    // row that follows.
    struct Case {
        int rows;
        std::vector<size_t> rowsPerPage;
    };
    for (const Case& c : {Case{0, {0}}, Case{4, {4}}, Case{5, {4, 1}}, Case{11, {4, 7}}, Case{12, {4, 7, 1}}}) {
        SCOPED_TRACE(c.rows);
        FillRows(c.rows);
        RecordingTarget t;
        t.landscapeHeight = 10 * t.h;
        t.SetJobTitle(QStringLiteral("My Print Job"));
        QFont font(QStringLiteral("Courier new"));
        font.setFixedPitch(true);
        PrintFunctionTable(t, font);
        ASSERT_EQ(t.documents.size(), 1u);
        const auto& pages = t.documents[0].pages;
        ASSERT_EQ(pages.size(), c.rowsPerPage.size());
        // The title and the headings head the first page only.
        auto lines = ByLine(pages[0]);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2 * t.h].size(), 1u);
        EXPECT_EQ(lines[2 * t.h][0].text, Disk(81, true) + ":");
        EXPECT_EQ(lines[2 * t.h][0].x, 4 * t.w);
        EXPECT_EQ(lines[3 * t.h].size(), size_t(FUNCTION_ROW_CELLS));
        EXPECT_EQ(lines[3 * t.h][0].text, Disk(155));
        EXPECT_EQ(lines[3 * t.h][0].x, 4 * t.w);
        QStringList second;
        for (const auto& d : lines[4 * t.h]) second << d.text;
        EXPECT_EQ(second, QStringList({"on KO", "angle", "angle", "1", "2", "3", "4"}));
        int row = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            lines = ByLine(pages[p]);
            const int firstRow = p == 0 ? 5 : 2;
            std::vector<int> rowLines;
            for (const auto& [y, line] : lines)
                if (y >= firstRow * t.h) rowLines.push_back(y);
            ASSERT_EQ(rowLines.size(), c.rowsPerPage[p]) << "page " << p;
            for (size_t i = 0; i < rowLines.size(); ++i) {
                EXPECT_EQ(rowLines[i], int(firstRow + i) * t.h);
                const auto& cells = lines[rowLines[i]];
                ASSERT_EQ(cells.size(), 2u);
                EXPECT_EQ(cells[0].text, QString::number(++row));
                EXPECT_EQ(cells[0].x, 4 * t.w);
                EXPECT_EQ(cells[1].text, QStringLiteral("Tool"));
            }
        }
    }
}

TEST_F(PrintLayout, TableColumnsStandUnderTheirHeadings)
{
    FillRows(2);
    (*FunctionRows[0])[2] = u"Area monitoring, timed";
    (*FunctionRows[0])[4] = u"  12";
    (*FunctionRows[1])[4] = u" 511";
    (*FunctionRows[0])[9] = u"1 (lowest)";
    (*FunctionRows[1])[8] = u"10.50 !!";
    RecordingTarget t;
    QFont font(QStringLiteral("Courier new"));
    font.setFixedPitch(true);
    PrintFunctionTable(t, font);
    auto lines = ByLine(t.documents.at(0).pages.at(0));
    const auto& headings = lines[3 * t.h];
    ASSERT_EQ(headings.size(), size_t(FUNCTION_ROW_CELLS));
    // Each column starts where its heading starts and ends a blank before the next heading.
    auto column = [&](size_t i) {
        const int end = i + 1 < headings.size() ? headings[i + 1].x - t.w : t.landscapeWidth;
        return std::pair<int, int>(headings[i].x, end);
    };
    for (size_t i = 0; i < headings.size(); ++i)
        EXPECT_LE(headings[i].x + t.TextWidth(headings[i].text), column(i).second) << i;
    // "Mode" stands over the mode, "Next" over the next function, the intensity is whole.
    for (int y : {5 * t.h, 6 * t.h}) {
        for (const auto& cell : lines[y]) {
            size_t i = 0;
            while (i + 1 < headings.size() && cell.x >= headings[i + 1].x) ++i;
            EXPECT_GE(cell.x, column(i).first) << cell.text.toStdString();
            EXPECT_LE(cell.x + t.TextWidth(cell.text), column(i).second) << cell.text.toStdString();
        }
    }
    auto at = [&](int y, const QString& text) {
        for (const auto& cell : lines[y])
            if (cell.text == text) return cell.x;
        ADD_FAILURE() << "not printed: " << text.toStdString();
        return -1;
    };
    EXPECT_EQ(at(5 * t.h, "Area monitoring, timed"), headings[2].x);
    EXPECT_EQ(at(5 * t.h, "1 (lowest)"), headings[9].x);
    // Numbers align right: the next functions end together.
    EXPECT_EQ(at(5 * t.h, "12") + 2 * t.w, at(6 * t.h, "511") + 3 * t.w);
    EXPECT_EQ(at(6 * t.h, "10.50") + 5 * t.w, column(8).second);
}

TEST_F(PrintLayout, ATableTooWideForThePageShrinksItsFont)
{
    FillRows(3);
    (*FunctionRows[1])[2] = std::u16string(40, u'M');  // a long mode cell pushes its line
    std::vector<std::array<QString, FUNCTION_ROW_CELLS>> cells;
    for (const auto& row : FunctionRows) {
        cells.emplace_back();
        for (int i = 0; i < FUNCTION_ROW_CELLS; ++i) cells.back()[size_t(i)] = FunctionTableCell(*row, i);
    }
    RecordingTarget measure;
    const int right = LayOutFunctionTable(measure, measure.w, 4 * measure.w, FunctionTableHeadings(), cells).right;
    QFont font(QStringLiteral("Courier new"));
    font.setFixedPitch(true);
    struct Case {
        int pageWidth;
        bool shrinks;
    };
    for (const Case& c : {Case{right, false}, Case{right - 1, true}, Case{900, true}}) {
        SCOPED_TRACE(c.pageWidth);
        RecordingTarget t;
        t.landscapeWidth = c.pageWidth;
        PrintFunctionTable(t, font);
        ASSERT_EQ(t.documents.size(), 1u);
        EXPECT_EQ(t.documents[0].pointSize < 8, c.shrinks);
        EXPECT_GE(t.documents[0].pointSize, 5);
        // Every text fits, and the layout follows the measures of the smaller font.
        for (const auto& d : t.documents[0].pages[0]) EXPECT_LE(d.x + t.TextWidth(d.text), c.pageWidth);
        EXPECT_EQ(t.documents[0].pages[0][0].y, 2 * t.h);
        EXPECT_EQ(t.documents[0].pages[0][0].x, 4 * t.w);
    }
    // Too wide even at the smallest size: printed at that size, its end beyond the edge.
    RecordingTarget t;
    t.landscapeWidth = 100;
    PrintFunctionTable(t, font);
    EXPECT_EQ(t.documents[0].pointSize, 5);
}

TEST_F(PrintLayout, TheReportReadsTheControlsThroughTheHeaderTable)
{
    // Every field the report reads through the table is there, with a control.
    for (const char* name : {"Scanner",
                             "HomePosOffset",
                             "CrashFreeArea",
                             "ToolChangeTime",
                             "LimitPosition",
                             "Position1",
                             "Position2",
                             "ScanningMode",
                             "PrepositionIntensity",
                             "GoBackMonitoring",
                             "HomePosVariant",
                             "KoDetection",
                             "Rescan",
                             "AddTeachCycles",
                             "MinTeachPos",
                             "PrepositionOffset",
                             "ToleranceOffset",
                             "ProfibusAddr",
                             "MacId",
                             "Out1Polarity",
                             "Out4Polarity",
                             "SignalMode",
                             "OutPulseTime",
                             "OutputsTime",
                             "InFunc1",
                             "InFunc3",
                             "DefaultMode",
                             "DefaultArea2b",
                             "DefaultAreaRel",
                             "DipTolerance4",
                             "RelaySwitch",
                             "VertDistance",
                             "RefToolLength"}) {
        const THeaderSetting* s = FindHeaderSetting(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_NE(s->Control(program.get(), advanced.get()), nullptr) << name;
    }
    EXPECT_EQ(FindHeaderSetting("NoSuchField"), nullptr);
}

}  // namespace
