/*
 * Takes one device status record through manual mode. ShowActiveFunction first copies a changed
 * object angle or counter into CurrentImage, the labels and both grids, then fills the panel of
 * the page in use from the function's row, and last hands a captured sample to AddTraceLine for
 * the memo and the log. MeasuredObjectAngle and MeasuredCounter hold what was last taken over, so
 * a repeated value is not written again. ResetMeasuredValues belongs before the first record,
 * because only -1 counts as "nothing measured".
 */
#include "manual/FunctionView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "config/ui/FunctionGrid.h"
#include "link/DeviceStatusRecord.h"
#include "link/MainLoopState.h"
#include "manual/TraceLog.h"
#include "manual/UDlg_ManualX.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"

// Zero-initialised, and 0 counts as a measured value: until the reset has run, the panel would
// show 0.00 and 0 in place of the row's own texts.
std::array<int32_t, 512> MeasuredObjectAngle{};
std::array<int32_t, 512> MeasuredCounter{};

void ResetMeasuredValues()
{
    MeasuredObjectAngle.fill(-1);
    MeasuredCounter.fill(-1);
}

namespace {

// "%3.2f" of hundredths with "." whatever the locale.
QString Degrees(int32_t hundredths) { return QString::number(double(hundredths) * 0.01, 'f', 2); }

// The panel's value label of a function-row cell on the page in use (null where the page has none).
QLabel* ValueLabel(TDlg_ManualX* d, bool trace, int cell)
{
    // The index is the cell number of a FunctionRow, so both tables must keep the row's order,
    // with nullptr holding the place of a cell the trace page lacks. It is not range-checked here
    // and must lie in 0..19.
    QLabel* const data[20] = {d->L_ToolNr,        d->L_Name,           d->L_Mode,          d->L_BackMode,
                              d->L_NextFunction,  d->L_NextFunctionKO, d->L_ObjectAngle,   d->L_CurrentAngle,
                              d->L_Tolerance,     d->L_Intensity,      d->L_Counter,       d->L_AlarmCounter,
                              d->L_Out0_Function, d->L_Out1_Function,  d->L_Out2_Function, d->L_Out3_Function,
                              d->L_Area_1a,       d->L_Area_1b,        d->L_Area_2a,       d->L_Area_2b};
    QLabel* const traced[20] = {d->L_Trc_ToolNr,
                                d->L_Trc_Name,
                                d->L_Trc_Mode,
                                nullptr,
                                d->L_Trc_NextFunction,
                                d->L_Trc_NextFunctionKO,
                                d->L_Trc_ObjectAngle,
                                d->L_Trc_CurrentAngle,
                                d->L_Trc_Tolerance,
                                d->L_Trc_Intensity,
                                d->L_Trc_Counter,
                                d->L_Trc_AlarmCounter,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};
    return trace ? traced[cell] : data[cell];
}

// A cell's text for a label: leading blanks and control characters removed, through the
// 8-bit code page as the labels always showed it.
QString LabelText(const std::u16string& cell)
{
    // A cell of nothing but blanks ends up empty; trailing blanks stay.
    size_t i = 0;
    while (i < cell.size() && cell[i] <= u' ') ++i;
    return QString::fromStdU16String(AnsiToWide(WideToAnsi(cell.substr(i))));
}

}  // namespace

void DeclareFunctionViewValues(TDlg_ManualX* d)
{
    auto texts = [](std::initializer_list<int16_t> numbers, const QString& suffix = QString()) {
        QStringList list;
        for (const int16_t n : numbers) list << LabelText(GetDiskText(n, false)) + suffix;
        return list;
    };
    const QStringList modes = texts({122, 120, 243, 174, 228, 230, 260, 276, 292, 291, 175, 176, 144});
    // A return mode with the KO mark, or the return angle with a mode's time or count after it.
    const QStringList returns =
        texts({123, 124, 126, 127, 144}, QStringLiteral("*")) + QStringList{QStringLiteral("-327.68*/-327.68 s ")};
    QStringList intensities = texts({235, 236, 237, 238, 239, 240});
    intensities << QStringLiteral("SW-Error") << QStringLiteral(" 7");
    QStringList outputs;
    for (int code = 0; code <= 15; ++code) outputs << LabelText(GetOutputFunctionText(code));
    const QStringList angles{QStringLiteral("-10000.00"), QStringLiteral("-32768")};
    const QStringList counts{QStringLiteral("-2147483648")};
    const QStringList tolerances{QStringLiteral("327.67 !!")};
    std::u16string area;
    // Braces evaluate in order and LabelText puts each result into its own string, so both calls
    // can share `area`.
    const QStringList areas{LabelText(FormatAreaLimit(0, -32768, area)), LabelText(FormatAreaLimit(1, -32768, area))};
    const QStringList names{QStringLiteral("0123456789ABCDEF")};
    const QStringList functions{QStringLiteral(" 511")};
    for (const bool trace : {false, true}) {
        // Indexed like ValueLabel. Entry 0, the function number, has no list, which is why the
        // loop below must start at 1.
        const QStringList* values[FUNCTION_ROW_CELLS] = {
            nullptr, &names,  &modes,   &returns, &functions, &functions, &angles, &angles, &tolerances, &intensities,
            &counts, &counts, &outputs, &outputs, &outputs,   &outputs,   &areas,  &areas,  &areas,      &areas};
        for (int i = 1; i < FUNCTION_ROW_CELLS; ++i)
            if (QLabel* label = ValueLabel(d, trace, i)) DeclareValues(label, *values[i]);
    }
}

void ShowActiveFunction(TDlg_ManualX* d, int16_t number, int fromGridClick, const DeviceStatusRecord& status)
{
    const bool trace = d && d->PGC_ManualX->currentIndex() == MANUAL_PAGE_TRACE;

    // The measurement the record carries goes back into the configuration of the connected
    // device; a configuration from a file never takes another device's values.
    if (!fromGridClick && CurrentDataPath.SourceKind == SOURCE_DEVICE) {
        const uint16_t n = status.ResultFunction;
        if (n < FUNCTION_RECORD_COUNT && CurrentImage.Functions[n].Used) {
            FunctionRecord& f = CurrentImage.Functions[n];
            // Compared with the last reported value, not with f.ObjectAngle: a change made to the
            // record in the meantime stands until the device reports a different angle. The
            // counter below follows the same rule.
            if (MeasuredObjectAngle[n] != status.ResultObjectValue) {
                f.ObjectAngle = status.ResultObjectValue;
                MeasuredObjectAngle[n] = status.ResultObjectValue;
                if (d) {
                    d->L_ObjectAngle->setText(Degrees(status.ResultObjectValue));
                    d->L_Trc_ObjectAngle->setText(Degrees(status.ResultObjectValue));
                }
            }
            if (MeasuredCounter[n] != status.ResultCounter) {
                f.Counter = status.ResultCounter;
                MeasuredCounter[n] = status.ResultCounter;
                if (d) {
                    d->L_Counter->setText(QString::number(status.ResultCounter));
                    d->L_Trc_Counter->setText(QString::number(status.ResultCounter));
                }
            }
            // Runs for each record that passes the checks above, even when neither value changed
            // and when there is no window.
            RefreshFunctionRow(n);
            if (d) {
                RefreshGridRow(d->STG_Trc_FuncTab, n);
                RefreshGridRow(d->STG_FuncTab, n);
            }
        }
    }
    if (!d) return;

    if (number >= 0 && number < FUNCTION_RECORD_COUNT) {
        (trace ? d->L_Trc_ToolNr : d->L_ToolNr)->setText(QString::number(number));
        if (CurrentImage.Functions[number].Used) {
            // BuildFunctionRow leaves its result in LastBuiltRow. Moving it out makes this block
            // the owner, so the row is freed at its end; a null row blanks the labels.
            BuildFunctionRow(uint16_t(number));
            const std::unique_ptr<FunctionRow> row = std::move(LastBuiltRow);
            for (int i = 1; i < FUNCTION_ROW_CELLS; ++i) {
                QLabel* label = ValueLabel(d, trace, i);
                if (!label) continue;
                // Cells 6 and 10 are the object angle and the counter. A measured value takes
                // precedence over the row's text: 12345 shows as 123.45.
                if (i == 6 && MeasuredObjectAngle[number] != -1)
                    label->setText(Degrees(MeasuredObjectAngle[number]));
                else if (i == 10 && MeasuredCounter[number] != -1)
                    label->setText(QString::number(MeasuredCounter[number]));
                else
                    label->setText(row ? LabelText((*row)[i]) : QString());
            }
            if (!fromGridClick) {
                SelectGridRow(d->STG_FuncTab, FunctionRowIndex[number]);
                SelectGridRow(d->STG_Trc_FuncTab, FunctionRowIndex[number]);
            }
        } else {
            // An unused function keeps only its number in the panel.
            for (int i = 1; i < FUNCTION_ROW_CELLS; ++i)
                if (QLabel* label = ValueLabel(d, trace, i)) label->clear();
        }
    }

    // A result captured for the trace becomes a line while the trace page is shown.
    if (trace && TraceEntryReady) {
        // The log flag is tested first, so without an open log no line is made, yet the sample is
        // still dropped below and cannot turn up in a log started later. A sample captured while
        // another page is shown stays pending until this page is in use.
        if (TraceLogActive && !AddTraceLine(d)) d->StopTraceAfterWriteError();
        TraceEntryReady = 0;
    }
}

bool AddTraceLine(TDlg_ManualX* d)
{
    const uint16_t n = TraceEntry.FunctionNumber;
    // The range test has to come first: a number beyond the table, such as 0xFFFF, must not index
    // Functions and counts as no cluster member.
    const bool member = n < FUNCTION_RECORD_COUNT && (CurrentImage.Functions[n].Flags & FLAG_CLUSTER_MEMBER);
    const TraceLines lines = FormatTraceLines(TraceEntry, TraceLineNumber, member);
    d->M_Trace->appendPlainText(QString::fromLatin1(lines.Memo.c_str()));
    if (d->M_Trace->document()->blockCount() > TraceLineLimit) {
        // Moving to the next block with the anchor kept selects the first line together with its
        // line break, so no empty line stays behind. One line goes per call.
        QTextCursor cursor(d->M_Trace->document()->firstBlock());
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        d->M_Trace->verticalScrollBar()->setValue(d->M_Trace->verticalScrollBar()->maximum());
    }
    const int written = AppendTraceLog(lines.File);
    // Advanced only after the number has gone into the line, and also when the write failed, since
    // the memo already shows it.
    TraceLineNumber = TraceLineAfter(TraceLineNumber);
    return written >= 0;
}
