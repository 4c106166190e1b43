// Manual mode's diagnostic pages on the real window: the bit grids, the Profibus and DeviceNet
// views, the error-buffer grid and file, the function view with its write-back and trace
// lines, the service dump and the diagnostic button's service level; end to end against the
// simulated device where the device takes part.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <fstream>
#include <sys/stat.h>
#include <sstream>

#include "ManualFixture.h"
#include "diag/DiagnosticService.h"
#include "main/PrgFrm_Main.h"
#include "main/StatusHub.h"
#include "manual/Diagnostic.h"
#include "manual/ManualCommands.h"
#include "manual/ErrorBuffer.h"
#include "manual/ErrorBufferGrid.h"
#include "manual/FieldbusGrids.h"
#include "manual/FieldbusViews.h"
#include "manual/FunctionView.h"
#include "manual/GridCells.h"
#include "manual/TraceLog.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"

namespace {

// Binary mode keeps the CR LF pairs as they stand in the file, which the tests search for. A file
// that cannot be opened gives an empty string, so a missing file shows up as a failed search or
// comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder below the program folder (made when the copy lacks it).
std::string Folder(const char* name)
{
    const std::string path = AppFolder + name;
    ::mkdir(path.c_str(), 0755);
    // The result of mkdir is not looked at, because an existing folder makes it fail too. The
    // trailing slash lets callers append the bare file name.
    return path + "/";
}

// Joins the cells of columns `from` to `to`, both included, without a separator, so bits and hex
// value run together in the expected strings. GridCell takes the column before the row; column 0
// is the row's label and row 0 the heading.
QString Row(QTableWidget* g, int row, int from, int to)
{
    QString s;
    for (int c = from; c <= to; ++c) s += GridCell(g, c, row);
    return s;
}

// Tests that need the device call GoOnline first; the others set the globals and call the drawing
// functions directly. Either way much of the state is global, so a test sets up or resets what it
// depends on.
class ManualDiagnostics : public ManualWindowBase {
protected:
    // Stays null when there is no model. The tests use it inside model->Locked, as the simulated
    // device works on the same data.
    qzsim::DiagnosticService* diag = nullptr;
    void SetUp() override
    {
        ManualWindowBase::SetUp();
        // Replaces the pause of the error-buffer code with one that returns at once, so the tests
        // do not spend real time in it.
        ErrorBufferSleep = [](int) {};
        if (model)
            model->Locked([&](qzsim::DeviceModel& m) {
                diag = m.Extension<qzsim::DiagnosticService>();
                return 0;
            });
    }
    void TearDown() override
    {
        // Both flags are globals that outlive the window: selecting a fieldbus page sets the
        // first, the diagnostic button's test the second. Left set, they would carry over into the
        // next test.
        MainFlags.ManualPollPage = 0;
        MainFlags.ServiceLevel = 0;
        ManualWindowBase::TearDown();
    }
    // Status rounds of the main loop with manual mode in front.
    void Rounds(int n)
    {
        // One round is one tick plus the wait for its answer. Because some ticks send no status
        // request, n rounds can give fewer than n status answers; tests that need the number count
        // the requests.
        for (int k = 0; k < n; ++k) {
            Tick();
            // A tick that read a block sent no request: nothing to wait for.
            if (LinkState.StatusAnswerPending || LinkState.AckPending) WaitReport(3000);
        }
    }
    // Counts what the device received since its record was last cleared. The payload is looked at
    // only when the command matches, since && stops at the first false operand.
    size_t Requests(uint8_t command, uint8_t first)
    {
        return model->Locked([&](qzsim::DeviceModel& m) {
            size_t n = 0;
            for (const auto& r : m.receivedMessages()) n += r.command() == command && r.payload()[0] == first;
            return n;
        });
    }
    static void SelectPage(TDlg_ManualX* d, int page)
    {
        // The tab is made visible first so that it can be chosen. QTabWidget reports a change only
        // when the index differs, so selecting the page already in front runs no handler.
        d->PGC_ManualX->setTabVisible(page, true);
        d->PGC_ManualX->setCurrentIndex(page);  // the user's choice: the change handler runs
    }
    // A trace started through its button on the log `name` of the TRACE folder, which holds
    // `lines` before; the log's path.
    std::string StartTraceOn(const char* name, const std::string& lines)
    {
        const std::string path = Folder("TRACE") + name;
        // The temporary stream is closed at the end of this statement, so the lines are on disk
        // before the click reads them to find the next number. The file answer, too, has to be
        // waiting before the click opens the dialog.
        std::ofstream(path, std::ios::binary) << lines;
        prompts->AnswerFile(path);
        d->BN_Trc_StartTraceClick();
        return path;
    }
    // An OK result of function 5 captured for the trace, and the status answer that shows it.
    void TraceOkResultOfFunction5()
    {
        // Starts from an empty entry so that nothing of an earlier sample remains. The flag marks
        // the finished entry as pending; the call with function number -1 then leaves the value
        // panel alone and handles just the trace part.
        TraceEntry = TTraceEntry{};
        TraceEntry.FunctionNumber = 5;
        TraceEntry.StateBits = 0x08;
        TraceEntryReady = 1;
        ShowActiveFunction(d, -1, 0, DeviceStatusRecord{});
    }
};

}  // namespace

// ---- bit grids ----

TEST_F(ManualDiagnostics, BitGridLayoutsRowsAndSwaps)
{
    // 33 columns are 32 bits and the hex value; the label column is not part of columnCount.
    // GridRowCount, in contrast, includes the heading row, so 4 means three data rows.
    EXPECT_EQ(d->STG_DN_In->columnCount(), 33);
    EXPECT_EQ(GridRowCount(d->STG_DN_In), 4);
    EXPECT_EQ(GridRowCount(d->STG_DN_Out), 3);
    EXPECT_EQ(d->STG_DN_ShortProtP->columnCount(), 9);
    EXPECT_EQ(GridRowCount(d->STG_DN_OkumaProtP), 3);
    EXPECT_EQ(GridRowCount(d->STG_DN_OkumaProtC), 2);
    EXPECT_EQ(GridCell(d->STG_PB_In, 1, 0), "15");
    EXPECT_EQ(GridCell(d->STG_PB_In, 17, 0), "Hex");
    EXPECT_EQ(GridCell(d->STG_PB_In, 0, 2), "EW2");
    EXPECT_EQ(GridCell(d->STG_PB_Out, 0, 3), "AW3");
    EXPECT_EQ(GridCell(d->STG_DN_In, 0, 3), QString::fromUtf16(GetDiskText(367, false)));

    // With a width of 8 the first 32 - 8 = 24 columns stay blank, 0xA5 fills columns 25 to 32 as
    // 10100101, and column 33 holds the hex value in two digits. With a width of 32 the hex value
    // has eight digits.
    ShowBitRow32(d->STG_DN_In, 0xA5, 1, 8);
    EXPECT_EQ(Row(d->STG_DN_In, 1, 1, 24), QString(24, ' '));
    EXPECT_EQ(Row(d->STG_DN_In, 1, 25, 33), "10100101A5");
    ShowBitRow32(d->STG_DN_In, 15, 2, 32);
    EXPECT_EQ(Row(d->STG_DN_In, 2, 1, 33), QString(28, '0') + "1111" + "0000000F");
    // Bit 15 stands in column 1 and bit 0 in column 16, so 0x8001 sets just the two outer columns;
    // column 17 is the hex value.
    ShowProfibusWordRow(d->STG_PB_In, 0x8001, 1);
    EXPECT_EQ(Row(d->STG_PB_In, 1, 1, 17), "1" + QString(14, '0') + "1" + "8001");
    ShowBitRow8(d->STG_DN_ShortProtP, 0x05, 1, 8);
    EXPECT_EQ(Row(d->STG_DN_ShortProtP, 1, 1, 9), "0000010105");
    ClearBitRow8(d->STG_DN_ShortProtP, 1);
    // Clearing blanks the eight bits but puts dashes in the hex column, so a cleared row differs
    // from one that shows 0.
    EXPECT_EQ(Row(d->STG_DN_ShortProtP, 1, 1, 9), QString(8, ' ') + "---");

    EXPECT_EQ(SwapWord(0x1234, 1), 0x3412);
    EXPECT_EQ(SwapWord(0x1234, 0), 0x1234);
    EXPECT_EQ(SwapDword(0x12345678, 1), 0x78563412u);
    EXPECT_EQ(SwapDword(0x12345678, 0), 0x12345678u);
}

TEST_F(ManualDiagnostics, ReservedBitsAreGreyByPositionAndTooltipsNameTheBit)
{
    // Turns grid coordinates, which count the label column and heading row, into the table's own,
    // which start at 0 without them. Column and row must therefore be at least 1.
    auto grey = [](QTableWidget* g, int c, int r) {
        return g->item(r - 1, c - 1)->background().color() == QColor(0xE0, 0xE0, 0xE0);
    };
    EXPECT_TRUE(grey(d->STG_DN_In, 5, 1)) << "a blank leading cell of an 8-bit row";
    EXPECT_FALSE(grey(d->STG_DN_In, 32, 1));
    // On the 16-bit grids column c shows bit 16 - c, so column 10 is bit 6.
    EXPECT_TRUE(grey(d->STG_PB_Out, 10, 2)) << "bit 6 of AW2";
    EXPECT_FALSE(grey(d->STG_PB_In, 1, 3));
    EXPECT_FALSE(grey(d->STG_PB_In, 17, 1)) << "the hex column";
    // Clearing rewrites the cell texts; the grey must survive this, as it marks the position and
    // not the value.
    ClearBitRow32(d->STG_DN_In, 1);
    EXPECT_TRUE(grey(d->STG_DN_In, 5, 1)) << "still grey when cleared";

    ResetFieldbusHints();
    auto hintAt = [](QTableWidget* g, int kind, int c, int r) {
        // The hint function takes mouse coordinates, so the centre of the cell is passed and the
        // way back from pixel to cell is tested as well.
        const QRect cell = g->visualItemRect(g->item(r - 1, c - 1));
        ShowFieldbusBitHint(kind, g, cell.center().x(), cell.center().y());
        return FieldbusBitHint(g);
    };
    EXPECT_EQ(hintAt(d->STG_DN_In, BGK_DN_IN, 5, 1), "Reserved");
    EXPECT_EQ(hintAt(d->STG_DN_In, BGK_DN_IN, 32, 1), QString::fromUtf16(GetDiskText(368, true)));
    EXPECT_EQ(hintAt(d->STG_PB_In, BGK_PB_IN, 1, 3), QString::fromUtf16(GetDiskText(359, true)));
    EXPECT_EQ(hintAt(d->STG_PB_In, BGK_PB_IN, 1, 1), QString::fromUtf16(GetDiskText(358, true)));
    // The same id on another grid: that grid's own hint carries it too.
    EXPECT_EQ(hintAt(d->STG_PB_Out, BGK_PB_OUT, 1, 1), QString::fromUtf16(GetDiskText(358, true)));
    EXPECT_EQ(hintAt(d->STG_PB_Out, BGK_PB_OUT, 10, 2), "Reserved");
    int32_t id = 0;
    // Bit columns run from 1 to 16 on the Profibus grids and from 1 to 32 on DeviceNet's input
    // grid. The label column and the hex column just outside these ranges must be refused, or they
    // would get some bit's hint.
    EXPECT_FALSE(FieldbusBitCell(BGK_PB_IN, 17, 1, &id)) << "the hex column is no bit";
    EXPECT_FALSE(FieldbusBitCell(BGK_DN_IN, 0, 1, &id));
    EXPECT_FALSE(FieldbusBitCell(BGK_DN_IN, 33, 1, &id));
}

// ---- Profibus ----

TEST_F(ManualDiagnostics, ProfibusViewDecodesBothByteOrders)
{
    // The pattern of the window's creation.
    EXPECT_EQ(d->L_PB_Format->text(), "Little Endian");
    EXPECT_EQ(d->L_PB_ParNrSts->text(), "8");
    EXPECT_EQ(d->L_PB_ParValSts->text(), "68");
    EXPECT_EQ(d->L_PB_ParNrCmd->text(), "2");
    EXPECT_EQ(d->L_PB_ParValCmd->text(), "17");

    uint8_t block[18] = {};
    block[0] = 0x01;
    block[7] = 0x12;
    block[8] = 0x34;
    block[11] = 0xFF;
    block[12] = 0xFF;
    block[3] = 0x19;  // AW2 0x19FF big-endian
    block[4] = 0xFF;
    ShowProfibusData(d, block);
    EXPECT_EQ(d->L_PB_Format->text(), "Big Endian");
    // Bytes 7 and 8 make the word 0x1234. Its high byte 0x12 is the value 18, and its low byte
    // 0x34 shifted right by three is the number 6.
    EXPECT_EQ(d->L_PB_ParNrSts->text(), "6");
    EXPECT_EQ(d->L_PB_ParValSts->text(), "18");
    // 0xFFFF must come out as 65535, not as -1: the word is unsigned.
    EXPECT_EQ(d->L_PB_MeasuredToolPos->text(), QString::fromUtf16(FormatHundredths(65535)));
    // The tolerance is the high byte of AW2: 0x19 is 25, shown in tenths.
    EXPECT_EQ(d->L_PB_ScanningTolerance->text(), QString::fromUtf16(FormatTenths(25)));
    EXPECT_EQ(GridCell(d->STG_PB_In, 17, 1), "1234");
    // Every bit but bit 0 is set, and the view still reads the block as little endian. The same
    // bytes now give 0x3412: value 0x34 = 52, number 0x12 >> 3 = 2.
    block[0] = 0xFE;
    ShowProfibusData(d, block);
    EXPECT_EQ(d->L_PB_Format->text(), "Little Endian");
    EXPECT_EQ(d->L_PB_ParNrSts->text(), "2");
    EXPECT_EQ(d->L_PB_ParValSts->text(), "52");
    EXPECT_EQ(GridCell(d->STG_PB_In, 17, 1), "3412");
}

// ---- DeviceNet ----

TEST_F(ManualDiagnostics, DeviceNetViewFollowsProtocolFormatAndValidity)
{
    // The view remembers the last block and the LED's phase between calls; without the reset the
    // first drawing would depend on earlier tests.
    ResetFieldbusViewState();
    // Writes state and configuration low byte first into bytes 0 to 3 and 4 to 7, and clears the
    // rest, so no data of the previous case remains. Byte 8 is the MAC id; the 1 in byte 9 shows
    // as 250 kBaud. In the configuration, bits 1 and 2 hold the format, the produced protocol
    // starts at bit 3, and bit 7 selects the standard protocol for the consumed side.
    auto block = [](uint32_t state, uint32_t config) {
        std::memset(DeviceNetBlock, 0, 58);
        for (int k = 0; k < 4; ++k) {
            DeviceNetBlock[k] = uint8_t(state >> (8 * k));
            DeviceNetBlock[4 + k] = uint8_t(config >> (8 * k));
        }
        DeviceNetBlock[8] = 12;
        DeviceNetBlock[9] = 1;
    };
    // Standard protocol, big endian: 0x12 0x34 at 35..36.
    block(0x7, 1u | 1u << 1 | 1u << 3 | 1u << 7);
    DeviceNetBlock[35] = 0x12;
    DeviceNetBlock[36] = 0x34;
    ShowDeviceNetData(d);
    EXPECT_EQ(d->L_MacId->text(), "12");
    EXPECT_EQ(d->L_DN_Format->text(), "Big Endian");
    // Big endian, 0x12 0x34 is 0x1234 = 4660. The same two bytes read as little endian further
    // down are 0x3412 = 13330.
    EXPECT_EQ(d->L_ParNrSts->text(), "4660");
    EXPECT_EQ(d->L_ParNrStsH->text(), "1234H");
    EXPECT_EQ(d->L_DN_BaudrateVal->text(), "250 kBaud");
    EXPECT_EQ(d->L_ProtocolP->text(), QString::fromUtf16(GetDiskText(401, false)));
    EXPECT_EQ(d->RL_DN_RcvState->LedStatus(), TRoundLed::lsOn);
    // The block has not changed, yet the LED goes off: its blinking must not depend on the check
    // that skips the redraw of an unchanged block.
    ShowDeviceNetData(d);
    EXPECT_EQ(d->RL_DN_RcvState->LedStatus(), TRoundLed::lsOff) << "the LED blinks with the activity";
    // Format 2 is little endian.
    block(0x3, 1u | 2u << 1 | 1u << 3);
    DeviceNetBlock[35] = 0x12;
    DeviceNetBlock[36] = 0x34;
    ShowDeviceNetData(d);
    EXPECT_EQ(d->L_DN_Format->text(), "Little Endian");
    EXPECT_EQ(d->L_ParNrSts->text(), "13330");

    // Okuma: bytes 11-12 never swapped, bit 7 of byte 10 chooses the field.
    block(0x3, 1u << 1 | 2u << 3);
    DeviceNetBlock[10] = 0x80;
    DeviceNetBlock[11] = 0x05;
    ShowDeviceNetData(d);
    EXPECT_FALSE(d->P_DN_OkumaProtP->isHidden());
    EXPECT_TRUE(d->P_DN_ShortProtP->isHidden());
    // The format is big endian here, but 0x05 0x00 is still read low byte first as 5; swapped it
    // would be 1280. The field not chosen by bit 7 shows dashes.
    EXPECT_EQ(d->L_DN_ToolNr3->text(), "5");
    EXPECT_EQ(d->L_ToolPositionSetpoint3->text(), "-----");
    // Produced protocol 7: no panel, the standard controls show no earlier values.
    block(0x3, 7u << 3);
    ShowDeviceNetData(d);
    EXPECT_EQ(d->L_ProtocolP->text(), "7");
    EXPECT_TRUE(d->P_DN_OkumaProtP->isHidden() && d->P_DN_ShortProtP->isHidden());
    EXPECT_EQ(d->L_ParNrSts->text(), "---");
    EXPECT_EQ(GridCell(d->STG_DN_In, 33, 2), "---");
    // Short protocol with standard consumed.
    block(0x3, 0u << 3 | 1u << 7);
    DeviceNetBlock[11] = 9;
    ShowDeviceNetData(d);
    EXPECT_FALSE(d->P_DN_ShortProtC->isHidden());
    EXPECT_EQ(d->L_DN_ToolNr->text(), "9");
    EXPECT_EQ(d->L_ProtocolC->text(), QString::fromUtf16(GetDiskText(401, false)));
    // Not valid: blanked, the 24 V state still shown, the Okuma data blanked too.
    block(0x0, 2u << 3);
    ShowDeviceNetData(d);
    EXPECT_EQ(d->L_MacId->text(), "---");
    EXPECT_EQ(d->L_DN_BaudrateType->text(), QString::fromUtf16(GetDiskText(395, false)));
    EXPECT_EQ(d->L_DN_24V_State->text(), QString::fromUtf16(GetDiskText(133, false)));
    EXPECT_EQ(d->L_DN_ToolNr3->text(), "---");
    EXPECT_EQ(d->RL_DN_RcvState->LedStatus(), TRoundLed::lsOff);
    // An unchanged block draws nothing; the page change forces a full redraw.
    block(0x3, 1u << 3);
    ShowDeviceNetData(d);
    // A text the view would not write itself: if it is still there after the next call, nothing
    // was redrawn.
    d->L_MacId->setText("x");
    ShowDeviceNetData(d);
    EXPECT_EQ(d->L_MacId->text(), "x");
    SelectPage(d, MANUAL_PAGE_DEVICENET);
    EXPECT_EQ(MainFlags.ManualPollPage, 2);
    EXPECT_EQ(d->L_MacId->text(), "---");
    ShowDeviceNetData(d);
    EXPECT_EQ(d->L_MacId->text(), "12");
}

// ---- error-buffer grid ----

TEST_F(ManualDiagnostics, ErrorGridPowerOnRowsNumbersAndScrolling)
{
    EXPECT_EQ(GridRowCount(d->STG_ErrorBuf), 2);
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 0, 1), "01");
    // Each of the 32 entries brings a PowerOn row of its own, so the full grid has 1 + 32 + 32 =
    // 65 rows, and the last label is 64.
    for (int k = 0; k < 32; ++k)
        std::memcpy(ErrorBuffer.Entries[k].Bytes, qzsim::MakeErrorEntry(qzsim::GeneratedErrorEntry(k, 1)).data(), 56);
    ErrorBuffer.Count = 32;
    FillErrorBufferGrid(d->STG_ErrorBuf);
    EXPECT_EQ(PowerOnRows, 32);
    EXPECT_EQ(GridRowCount(d->STG_ErrorBuf), 65);
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 0, 64), "64");
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 2, 1), "PowerOn");
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 1, 1), "100");
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 1, 2), "100");
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 2, 2), "(01) 01:01:01.001");
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 3, 1), "");
    // The table has to be laid out before rowAt can tell which row stands at the bottom. That row
    // is counted from 0 without the heading, so 63 is the last of 64.
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(d->STG_ErrorBuf->rowAt(d->STG_ErrorBuf->viewport()->height() - 2), 63) << "the last row in view";
    d->hide();
    // Clear leaves the heading row; a refill numbers its rows again.
    ClearErrorBufferGrid(d->STG_ErrorBuf);
    EXPECT_EQ(GridRowCount(d->STG_ErrorBuf), 1);
    ErrorBuffer.Count = 2;
    FillErrorBufferGrid(d->STG_ErrorBuf);
    EXPECT_EQ(GridRowCount(d->STG_ErrorBuf), 5);
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 0, 3), "03");
    // Filling from an empty buffer leaves the heading and one blank row, as in a new window,
    // whereas clearing leaves the heading alone.
    ErrorBuffer.Count = 0;
    FillErrorBufferGrid(d->STG_ErrorBuf);
    EXPECT_EQ(GridRowCount(d->STG_ErrorBuf), 2);
    EXPECT_EQ(GridCell(d->STG_ErrorBuf, 1, 1), "");
}

// ---- function view and trace lines ----

TEST_F(ManualDiagnostics, WriteBackOnlyFromTheDeviceAndOnlyChangedValues)
{
    UseFunction(3);
    CurrentImage.Functions[3].ObjectAngle = 100;
    RebuildFunctionRows();
    // Forgets the values seen before, so that the first device value counts as changed and is
    // written back.
    ResetMeasuredValues();
    DeviceStatusRecord status;
    status.ResultFunction = 3;
    status.ResultObjectValue = 4567;
    status.ResultCounter = 9;
    CurrentDataPath.SourceKind = SOURCE_FILE;
    ShowActiveFunction(d, 3, 0, status);
    EXPECT_EQ(CurrentImage.Functions[3].ObjectAngle, 100) << "a file's configuration takes no device value";
    // The same status is passed again and must now be written back, so the call made with a file's
    // configuration may not have marked the value as already seen.
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    ShowActiveFunction(d, 3, 0, status);
    EXPECT_EQ(CurrentImage.Functions[3].ObjectAngle, 4567);
    EXPECT_EQ(CurrentImage.Functions[3].Counter, 9);
    EXPECT_EQ(d->L_ObjectAngle->text(), "45.67");
    EXPECT_EQ(d->L_Counter->text(), "9");
    EXPECT_EQ(d->L_ToolNr->text(), "3");
    // The same value again writes nothing back; a grid click shows the measured values.
    CurrentImage.Functions[3].ObjectAngle = 1;
    ShowActiveFunction(d, 3, 0, status);
    EXPECT_EQ(CurrentImage.Functions[3].ObjectAngle, 1);
    // With the third argument at 1 the empty status record is not what is shown: the panel takes
    // 45.67 from the remembered measurement, not the 1 in the image.
    ShowActiveFunction(d, 3, 1, DeviceStatusRecord{});
    EXPECT_EQ(d->L_ObjectAngle->text(), "45.67");
    // An unused function empties the panel; a number out of range leaves it.
    ShowActiveFunction(d, 7, 1, DeviceStatusRecord{});
    EXPECT_EQ(d->L_ToolNr->text(), "7");
    EXPECT_EQ(d->L_Name->text(), "");
    ShowActiveFunction(d, -1, 1, DeviceStatusRecord{});
    EXPECT_EQ(d->L_ToolNr->text(), "7");
}

TEST_F(ManualDiagnostics, TraceMemoKeepsFortyLines)
{
    d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_TRACE);
    d->M_Trace->clear();
    TraceLineNumber = 0;
    TraceLogActive = 1;
    for (int k = 0; k < 45; ++k) {
        TraceOkResultOfFunction5();
        EXPECT_EQ(TraceEntryReady, 0);
    }
    TraceLogActive = 0;
    EXPECT_EQ(d->M_Trace->document()->blockCount(), 40);
    // 45 samples get the numbers 0 to 44. With 40 lines kept, the first five are gone and the memo
    // starts at 5, right-aligned to six places; the next number is 45.
    EXPECT_EQ(d->M_Trace->document()->firstBlock().text().left(6), "     5");
    EXPECT_EQ(TraceLineNumber, 45);
    // On another page a sample stays pending.
    d->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
    TraceEntryReady = 1;
    ShowActiveFunction(d, -1, 0, DeviceStatusRecord{});
    EXPECT_EQ(TraceEntryReady, 1);
    TraceEntryReady = 0;
}

// A log whose numbering has reached the largest number goes on with 0, in the file and the memo.
TEST_F(ManualDiagnostics, TraceLogAtTheLastNumberStartsAgainAtZero)
{
    SelectPage(d, MANUAL_PAGE_TRACE);
    d->M_Trace->clear();
    // The next number is the last one in the file plus one, here 2147483647, the largest 32-bit
    // signed value. The first sample uses it, the second gets 0 and the counter then stands at 1.
    const std::string path = StartTraceOn("full.TRC", "2147483646     3      -1.50          KO a5 \r\n");
    ASSERT_EQ(TraceLogActive, 1);
    EXPECT_EQ(TraceLineNumber, 2147483647);
    TraceOkResultOfFunction5();
    TraceOkResultOfFunction5();
    EXPECT_EQ(TraceLineNumber, 1);
    d->FormClose();
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find("\r\n2147483647     5"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\n     0     5"), std::string::npos) << file;
    EXPECT_NE(d->M_Trace->toPlainText().indexOf("\n     0   5"), -1) << d->M_Trace->toPlainText().toStdString();
    SelectPage(d, MANUAL_PAGE_SINGLE);
}

TEST_F(ManualDiagnostics, DiagnosticButtonOnlyAtServiceLevelOne)
{
    EXPECT_TRUE(d->BN_Diagnostic->isHidden());
    emit StatusHub::Instance().ServiceLevelChanged(1);
    EXPECT_FALSE(d->BN_Diagnostic->isHidden());
    emit StatusHub::Instance().ServiceLevelChanged(2);
    EXPECT_TRUE(d->BN_Diagnostic->isHidden());
    // The signal carries the level itself, while FormActivate reads this flag. The last check
    // keeps the flag at 1 and sends 0, so it shows that the signal's own value decides.
    MainFlags.ServiceLevel = 1;
    d->FormActivate();
    EXPECT_FALSE(d->BN_Diagnostic->isHidden());
    emit StatusHub::Instance().ServiceLevelChanged(0);
    EXPECT_TRUE(d->BN_Diagnostic->isHidden());
}

// ---- against the simulated device ----

TEST_F(ManualDiagnostics, ErrorBufferReadWithAFaultAtIndexFiveThenClearAndSave)
{
    GoOnline();
    model->Locked([&](qzsim::DeviceModel& m) {
        diag->FillErrorBuffer(8, 3);
        qzsim::Fault f;
        f.kind = qzsim::FaultKind::ErrorAnswer;
        f.command = 0x2A;
        f.objectId = 0x18;
        // The first five matching reads pass and the sixth, for index 5, gets the error answer.
        // The five entries already read stay in the buffer.
        f.skip = 5;
        f.code = 12;
        f.section = qzsim::kSectionDevice;
        m.AddFault(f);
        return 0;
    });
    // Mode 4 without a status bar is how the main loop sees manual mode in front; without it the
    // ticks would not serve the selected page.
    WindowMode = 4;
    ActiveStatusBar = nullptr;
    SelectPage(d, MANUAL_PAGE_ERRORBUF);
    prompts->Clear();
    Rounds(2);
    EXPECT_EQ(ErrorBuffer.Count, 5);
    EXPECT_EQ(prompts->shown.size(), 1u) << "one message for the failed read";
    EXPECT_EQ(PowerOnRows, 2);
    // The heading, five entries and two PowerOn rows make eight.
    EXPECT_EQ(GridRowCount(d->STG_ErrorBuf), 8);
    Tick();  // the tick start enables the buttons by the count
    EXPECT_TRUE(d->BN_SaveErrBuf->isEnabled());
    WaitReport(3000);

    // A full read on the device's request (its new-entry flag).
    model->Locked([&](qzsim::DeviceModel&) {
        diag->AddErrorEntry(qzsim::MakeErrorEntry(qzsim::GeneratedErrorEntry(8, 0)));
        return 0;
    });
    Rounds(3);
    EXPECT_EQ(ErrorBuffer.Count, 9);

    // Saved: header, comment and the grid, UTF-8 with CR LF.
    const std::string path = Folder("Diagnostic") + "errors.TXT";
    prompts->AnswerText(u"Spindle 2 – Köln");
    prompts->AnswerFile(path);
    prompts->Clear();
    prompts->AnswerText(u"Spindle 2 – Köln");
    prompts->AnswerFile(path);
    d->BN_SaveErrBufClick();
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].text, DiskText(414, false));
    const std::string file = ReadFile(path);
    const std::string expected = BuildErrorBufferFile(d->STG_ErrorBuf, u"QZ Talvo9 standard", u"Spindle 2 – Köln");
    // Everything but the moment of the save (line 2) is as built.
    auto withoutMoment = [](std::string s) {
        const size_t a = s.find("\r\n"), b = s.find("\r\n", a + 2);
        return s.erase(a, b - a);
    };
    EXPECT_EQ(withoutMoment(file), withoutMoment(expected));
    EXPECT_NE(file.find("Spindle 2 \xE2\x80\x93 K\xC3\xB6ln"), std::string::npos);
    EXPECT_NE(file.find("QZ Talvo9 standard"), std::string::npos);
    const size_t rows = size_t(std::count(file.begin(), file.end(), '\n'));
    EXPECT_EQ(rows, 12u + 9u + size_t(PowerOnRows));
    // A file that cannot be written: an error, nothing made.
    prompts->Clear();
    // No comment is given here, and the save still goes on to the file, where the lacking folder
    // makes it fail.
    prompts->AnswerText(std::nullopt);
    prompts->AnswerFile(AppFolder + "missing/errors.TXT");
    d->BN_SaveErrBufClick();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);

    // Clear empties the device's buffer and the grid.
    d->BN_Clear_ErrBufClick();
    EXPECT_EQ(ErrorBuffer.Count, 0);
    EXPECT_EQ(GridRowCount(d->STG_ErrorBuf), 1);
    EXPECT_EQ(model->Locked([&](qzsim::DeviceModel&) { return diag->errorBufferClears(); }), 1);
    SelectPage(d, MANUAL_PAGE_SINGLE);
}

TEST_F(ManualDiagnostics, DumpWritesTheRecordingAndAFailedReadWritesNothing)
{
    GoOnline();
    model->Locked([&](qzsim::DeviceModel&) {
        diag->SetDiagnosticSamples(4000);
        return 0;
    });
    const std::string path = Folder("Diagnostic") + "dump.DAT";
    prompts->Clear();
    prompts->AnswerFile(path);
    d->BN_DiagnosticClick();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].text, DiskText(252, false));
    DiagnosticRecord expected;
    const auto recording = qzsim::MakeDiagnosticRecording(4000);
    std::memcpy(expected.Bytes, recording.data(), recording.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 4000 lines.
    EXPECT_TRUE(ReadFile(path) == FormatDiagnosticLines(expected)) << "the file holds the recording's 4000 lines";
    EXPECT_TRUE(d->isEnabled());

    model->Locked([&](qzsim::DeviceModel& m) {
        qzsim::Fault f;
        f.kind = qzsim::FaultKind::ErrorAnswer;
        f.command = 0x25;
        f.objectId = 2;
        // Seven reads succeed before the error, so the check that follows fails if the file is
        // created before the whole recording is in.
        f.skip = 7;
        m.AddFault(f);
        return 0;
    });
    const std::string second = Folder("Diagnostic") + "second.DAT";
    prompts->Clear();
    prompts->AnswerFile(second);
    d->BN_DiagnosticClick();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
    std::ifstream none(second);
    EXPECT_FALSE(none.good()) << "no file after a failed read";
    // A cancelled dialog sends nothing.
    ClearReceived();
    // Clearing also drops waiting answers, so the file dialog comes back without a name.
    prompts->Clear();
    d->BN_DiagnosticClick();
    EXPECT_EQ(Requests(0x25, 2), 0u);
}

TEST_F(ManualDiagnostics, FieldbusPagesReadEveryFifthAndThirdStatusAnswer)
{
    GoOnline();
    WindowMode = 4;
    ActiveStatusBar = nullptr;
    SetStatus([](qzsim::SimStatusRecord& s) { s.currentValue = 4660; });
    SelectPage(d, MANUAL_PAGE_PROFIBUS);
    ClearReceived();
    Rounds(24);
    // A read on every fifth status answer.
    size_t answers = Requests(0x21, 0);
    EXPECT_GE(answers, 10u);
    // The count may begin or end within a cycle of five, so one answer of tolerance is allowed on
    // either side. With 20 status requests the bounds are 19 / 5 = 3 and 21 / 5 = 4 reads.
    EXPECT_GE(Requests(0x2A, 7), (answers - 1) / 5);
    EXPECT_LE(Requests(0x2A, 7), (answers + 1) / 5);
    EXPECT_EQ(d->L_PB_MeasuredToolPos->text(), QString::fromUtf16(FormatHundredths(4660)));
    // The low byte 0x28 shifted right by three is 5.
    EXPECT_EQ(d->L_PB_ParNrCmd->text(), "5") << "output word 1 0x0A28 of the device";

    SelectPage(d, MANUAL_PAGE_DEVICENET);
    ClearReceived();
    Rounds(18);
    answers = Requests(0x21, 0);
    EXPECT_GE(answers, 6u);
    EXPECT_GE(Requests(0x2A, 0x14), (answers - 1) / 3);
    EXPECT_LE(Requests(0x2A, 0x14), (answers + 1) / 3);
    EXPECT_EQ(d->L_MacId->text(), "12");
    EXPECT_EQ(d->L_ParValCmd->text(), "1234");
    SelectPage(d, MANUAL_PAGE_SINGLE);
    ClearReceived();
    Rounds(6);
    EXPECT_EQ(Requests(0x2A, 0x14), 0u);
}

TEST_F(ManualDiagnostics, TraceLogOfAStoredFunctionRunAndItsWriteBack)
{
    GoOnline();
    UseFunction(2);
    RebuildFunctionRows();
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    // Sets the measured angles to -1, the value checked below to tell that a measurement has come
    // in.
    ResetMeasuredValues();
    WindowMode = 4;
    ActiveStatusBar = nullptr;
    d->FormActivate();
    SelectPage(d, MANUAL_PAGE_TRACE);
    const std::string path = StartTraceOn("run.TRC", "    41     3      -1.50/  300.25 KO a5 \r\n");
    ASSERT_EQ(TraceLogActive, 1);
    EXPECT_EQ(TraceLineNumber, 42);
    EXPECT_FALSE(d->BN_Trc_StartTrace->isEnabled());
    EXPECT_TRUE(d->L_TraceInfo->text().endsWith("run.TRC"));

    QueueStartFunction(2);
    for (int k = 0; k < 12 && d->M_Trace->document()->toPlainText().indexOf("    42") < 0; ++k) {
        Tick();
        WaitReport(3000);
    }
    // The log is still open here, so the line must have been written out when the result came, not
    // at the close.
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find("\r\n    42     2"), std::string::npos) << file;
    EXPECT_NE(d->M_Trace->toPlainText().indexOf("    42   2"), -1);
    EXPECT_NE(MeasuredObjectAngle[2], -1) << "the measured angle came back";
    EXPECT_EQ(CurrentImage.Functions[2].ObjectAngle, MeasuredObjectAngle[2]);
    d->FormClose();
    EXPECT_EQ(TraceLogActive, 0);
    EXPECT_EQ(d->L_TraceInfo->text(), "Trace not active!");
    SelectPage(d, MANUAL_PAGE_SINGLE);
}
