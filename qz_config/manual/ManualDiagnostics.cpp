// Manual mode's diagnostic pages and buttons: the Profibus and DeviceNet pages' controls, the
// trace log's start and stop, the error buffer's clear and save, and the service dump.
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "RoundLed.h"
#include "link/DeviceCommands.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "manual/Diagnostic.h"
#include "manual/ErrorBuffer.h"
#include "manual/ErrorBufferGrid.h"
#include "manual/TraceLog.h"
#include "manual/UDlg_ManualX.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/TPanel.h"
#include "transfer/ProgressWindow.h"

namespace {

// The parent owns the label. A tag of 0 leaves the "tag" property unset. The height is fixed at
// 18, so rows on a page need at least that distance to stay clear of each other.
QLabel* MakeLabel(QWidget* parent, const char* name, int16_t tag, const char* text, int x, int y, int w,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    if (tag) l->setProperty("tag", tag);
    l->setAlignment(align);
    l->setGeometry(x, y, w, 18);
    return l;
}
// Right-aligned so that numbers line up in their column; the dashes stand until a first value is
// written.
QLabel* Value(QWidget* parent, const char* name, int x, int y, int w)
{
    return MakeLabel(parent, name, 0, "---", x, y, w, Qt::AlignRight | Qt::AlignVCenter);
}
// Only names and places the grid. Its rows, columns and captions are not set up here.
QTableWidget* BitGrid(QWidget* parent, const char* name, int x, int y)
{
    auto* g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->move(x, y);
    return g;
}
// A panel that lies over part of a page and replaces it while shown. It starts hidden, and its
// filled background keeps the widgets beneath from showing through. Qt stacks later siblings on
// top, so an overlay must be created after the widgets it is to cover.
TPanel* Overlay(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* p = new TPanel(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setGeometry(x, y, w, h);
    p->setAutoFillBackground(true);
    p->setVisible(false);
    return p;
}

// The DeviceNet page derives its column and overlay positions from this width.
constexpr int kPageWidth = 628;
// Caption, value and hex label of one decoded value, from x.
constexpr int kCaptionWidth = 150, kValueWidth = 72, kHexWidth = 82;

}  // namespace

void TDlg_ManualX::BuildProfibusPage()
{
    // The page must exist by now, as it becomes parent and owner of the widgets below. They form
    // two blocks, the data to the host from y 26 and the data from the host from y 130, each with
    // its bit grid at the left and the decoded values beside it.
    QWidget* p = TS_Profibus;
    Label26 = MakeLabel(p, "Label26", 940, "Data Format:", 4, 4, 160);
    L_PB_Format = MakeLabel(p, "L_PB_Format", 0, "Little Endian", 168, 4, 120);
    const int vx = 408;  // the decoded values stand right of the grids
    Label23 = MakeLabel(p, "Label23", 326, "QZ TALVO => Host", 4, 26, 300);
    STG_PB_In = BitGrid(p, "STG_PB_In", 4, 46);
    Label57 = MakeLabel(p, "Label57", 357, "Parameter Number", vx, 46, kCaptionWidth);
    L_PB_ParNrSts = Value(p, "L_PB_ParNrSts", vx + kCaptionWidth, 46, kValueWidth);
    Label60 = MakeLabel(p, "Label60", 358, "Parameter Value", vx, 66, kCaptionWidth);
    L_PB_ParValSts = Value(p, "L_PB_ParValSts", vx + kCaptionWidth, 66, kValueWidth);
    Label64 = MakeLabel(p, "Label64", 359, "Measured Tool Pos", vx, 86, kCaptionWidth);
    L_PB_MeasuredToolPos = Value(p, "L_PB_MeasuredToolPos", vx + kCaptionWidth, 86, kValueWidth);
    Label25 = MakeLabel(p, "Label25", 325, "Host => QZ TALVO", 4, 130, 300);
    STG_PB_Out = BitGrid(p, "STG_PB_Out", 4, 150);
    Label66 = MakeLabel(p, "Label66", 357, "Parameter Number", vx, 150, kCaptionWidth);
    L_PB_ParNrCmd = Value(p, "L_PB_ParNrCmd", vx + kCaptionWidth, 150, kValueWidth);
    Label68 = MakeLabel(p, "Label68", 358, "Parameter Value", vx, 170, kCaptionWidth);
    L_PB_ParValCmd = Value(p, "L_PB_ParValCmd", vx + kCaptionWidth, 170, kValueWidth);
    Label70 = MakeLabel(p, "Label70", 360, "Scanning Tolerance", vx, 190, kCaptionWidth);
    L_PB_ScanningTolerance = Value(p, "L_PB_ScanningTolerance", vx + kCaptionWidth, 190, kValueWidth);
    Label72 = MakeLabel(p, "Label72", 361, "Tool Position Setpoint", vx, 210, kCaptionWidth);
    L_PB_ToolPositionSetpoint = Value(p, "L_PB_ToolPositionSetpoint", vx + kCaptionWidth, 210, kValueWidth);
}

void TDlg_ManualX::BuildDeviceNetPage()
{
    // Each direction of data gets three layers in the same area: the standard view of decoded
    // values and a bit grid, and two overlays for other protocols. All of them are built once here
    // and the overlays start hidden, so changing the protocol needs no new widgets.
    QWidget* p = TS_DeviceNet;
    // Header: MAC id, data format and receive LED; baud rate and 24 V.
    L_MacIdL = MakeLabel(p, "L_MacIdL", 354, "MAC ID", 4, 4, 170);
    L_MacId = MakeLabel(p, "L_MacId", 0, "---", 178, 4, 40);
    L_DN_DataFormatL = MakeLabel(p, "L_DN_DataFormatL", 940, "Data format", 240, 4, 160);
    L_DN_Format = MakeLabel(p, "L_DN_Format", 0, "---", 404, 4, 110);
    RL_DN_RcvState = new TRoundLed(p);
    RL_DN_RcvState->setObjectName("RL_DN_RcvState");
    RL_DN_RcvState->SetLedOnColor(TRoundLed::lcGreen);
    RL_DN_RcvState->setProperty("hint", QStringLiteral("DeviceNet Receive State"));
    RL_DN_RcvState->setToolTip(QStringLiteral("DeviceNet Receive State"));
    RL_DN_RcvState->setGeometry(kPageWidth - 24, 4, 17, 17);
    L_DN_BaudrateL = MakeLabel(p, "L_DN_BaudrateL", 355, "Baudrate", 4, 22, 170);
    L_DN_BaudrateType = MakeLabel(p, "L_DN_BaudrateType", 0, "---", 178, 22, 150);
    L_DN_BaudrateVal = MakeLabel(p, "L_DN_BaudrateVal", 0, "---", 332, 22, 90);
    Label50 = MakeLabel(p, "Label50", 0, "24V:", 430, 22, 36);
    // The text gets what is left of the row: 628 - 472 = 156 wide from x 468, ending 4 short of
    // the page's edge.
    L_DN_24V_State = MakeLabel(p, "L_DN_24V_State", 0, "", 468, 22, kPageWidth - 472);

    // A decoded value: caption, value and its hex text.
    auto value = [&](QLabel** caption, const char* captionName, int16_t tag, QLabel** v, const char* valueName,
                     QLabel** hex, const char* hexName, int x, int y) {
        *caption = MakeLabel(p, captionName, tag, "", x, y, kCaptionWidth);
        *v = Value(p, valueName, x + kCaptionWidth, y, kValueWidth);
        *hex = Value(p, hexName, x + kCaptionWidth + kValueWidth, y, kHexWidth);
    };
    // Two decoded values fit side by side: one takes 150 + 72 + 82 = 304, so the left one ends at
    // 308, before the right one starts at 314, which in turn ends at 618.
    const int half = kPageWidth / 2;

    // Produced data (device to control).
    Label49 = MakeLabel(p, "Label49", 326, "QZ TALVO => Host", 4, 44, 240);
    L_ProtocolP = MakeLabel(p, "L_ProtocolP", 0, "---", 248, 44, 200);
    value(&Label53, "Label53", 357, &L_ParNrSts, "L_ParNrSts", &L_ParNrStsH, "L_ParNrStsH", 4, 62);
    value(&Label61, "Label61", 358, &L_ParValSts, "L_ParValSts", &L_ParValStsH, "L_ParValStsH", half, 62);
    value(&Label55, "Label55", 359, &L_MeasuredToolPos, "L_MeasuredToolPos", &L_MeasuredToolPosH, "L_MeasuredToolPosH",
          4, 80);
    STG_DN_In = BitGrid(p, "STG_DN_In", 4, 100);
    // Starts at y 62, the first row of decoded values, and ends at 176, just above the consumed
    // data at 178. The heading and the protocol label at y 44 stay visible.
    P_DN_ShortProtP = Overlay(p, "P_DN_ShortProtP", 0, 62, kPageWidth, 114);
    STG_DN_ShortProtP = BitGrid(P_DN_ShortProtP, "STG_DN_ShortProtP", 4, 4);
    P_DN_OkumaProtP = Overlay(p, "P_DN_OkumaProtP", 0, 62, kPageWidth, 114);
    STG_DN_OkumaProtP = BitGrid(P_DN_OkumaProtP, "STG_DN_OkumaProtP", 4, 4);

    // Consumed data (control to device).
    Label51 = MakeLabel(p, "Label51", 325, "Host => QZ TALVO", 4, 178, 240);
    L_ProtocolC = MakeLabel(p, "L_ProtocolC", 0, "---", 248, 178, 200);
    value(&Label56, "Label56", 357, &L_ParNrCmd, "L_ParNrCmd", &L_ParNrCmdH, "L_ParNrCmdH", 4, 196);
    value(&Label62, "Label62", 358, &L_ParValCmd, "L_ParValCmd", &L_ParValCmdH, "L_ParValCmdH", half, 196);
    value(&Label52, "Label52", 360, &L_ScanningTolerance, "L_ScanningTolerance", &L_ScanningToleranceH,
          "L_ScanningToleranceH", 4, 214);
    value(&Label54, "Label54", 361, &L_ToolPositionSetpoint, "L_ToolPositionSetpoint", &L_ToolPositionSetpointH,
          "L_ToolPositionSetpointH", half, 214);
    STG_DN_Out = BitGrid(p, "STG_DN_Out", 4, 234);
    // Covers the consumed data from its first value row at y 196 down to 296.
    P_DN_ShortProtC = Overlay(p, "P_DN_ShortProtC", 0, 196, kPageWidth, 100);
    // Children of an overlay are placed relative to the panel, so y 4 here is y 200 on the page,
    // and they appear and vanish with it.
    Label59 = MakeLabel(P_DN_ShortProtC, "Label59", 50, "Number", 4, 4, kCaptionWidth);
    L_DN_ToolNr = Value(P_DN_ShortProtC, "L_DN_ToolNr", 4 + kCaptionWidth, 4, kValueWidth);
    L_DN_ToolNrH = Value(P_DN_ShortProtC, "L_DN_ToolNrH", 4 + kCaptionWidth + kValueWidth, 4, kHexWidth);
    STG_DN_ShortProtC = BitGrid(P_DN_ShortProtC, "STG_DN_ShortProtC", 4, 26);
    P_DN_OkumaProtC = Overlay(p, "P_DN_OkumaProtC", 0, 196, kPageWidth, 100);
    Label21 = MakeLabel(P_DN_OkumaProtC, "Label21", 50, "Number", 4, 4, kCaptionWidth);
    L_DN_ToolNr3 = Value(P_DN_OkumaProtC, "L_DN_ToolNr3", 4 + kCaptionWidth, 4, kValueWidth);
    L_DN_ToolNr3H = Value(P_DN_OkumaProtC, "L_DN_ToolNr3H", 4 + kCaptionWidth + kValueWidth, 4, kHexWidth);
    Label67 = MakeLabel(P_DN_OkumaProtC, "Label67", 56, "Object angle", half, 4, kCaptionWidth);
    L_ToolPositionSetpoint3 = Value(P_DN_OkumaProtC, "L_ToolPositionSetpoint3", half + kCaptionWidth, 4, kValueWidth);
    L_ToolPositionSetpoint3H =
        Value(P_DN_OkumaProtC, "L_ToolPositionSetpoint3H", half + kCaptionWidth + kValueWidth, 4, kHexWidth);
    // Replaces the three dashes that Value has just set.
    for (QLabel* l : {L_DN_ToolNr3, L_DN_ToolNr3H, L_ToolPositionSetpoint3, L_ToolPositionSetpoint3H})
        l->setText(QStringLiteral("-----"));
    STG_DN_OkumaProtC = BitGrid(P_DN_OkumaProtC, "STG_DN_OkumaProtC", 4, 26);
}

// ---- trace log ----

void TDlg_ManualX::BN_Trc_StartTraceClick()
{
    // Cancelling the file dialog leaves the log, its flag and both buttons as they are; only the
    // trace info is shown anew.
    FileDialogRequest request;
    request.folder = AppFolder + "TRACE";
    request.filter = u"TRC (*.TRC)";
    request.defaultExtension = "TRC";
    // The first log of a folder is started by typing its name: a new name creates it.
    request.fileMustExist = false;
    std::string path;
    if (GetPrompts().OpenFileName(request, path)) {
        // TraceDataPath has to be filled before OpenTraceLog, which takes the file to open from
        // it.
        TraceDataPath.SourceKind = SOURCE_FILE;
        TraceDataPath.FilePath = path;
        if (!OpenTraceLog(TraceDataPath, TraceLineNumber)) {
            ShowErrorEx(11, KIND_ERROR, ERR_HOST, 0, 0, 0);
            // After a failed open no lines may be logged, and Start stays enabled so that another
            // file can be chosen.
            TraceLogActive = 0;
            BN_Trc_StartTrace->setEnabled(true);
            BN_Trc_StopTrace->setEnabled(false);
        } else {
            TraceLogActive = 1;
            // A result the device flagged before the start is no new result.
            TraceToggle = uint16_t(LastDeviceStatus.ModuleFlags & 0x40);
            // Drops a sample captured before the start; otherwise ShowActiveFunction would write
            // it as the first line of the new log.
            TraceEntryReady = 0;
            BN_Trc_StartTrace->setEnabled(false);
            BN_Trc_StopTrace->setEnabled(true);
        }
    }
    ShowTraceInfo();
}

void TDlg_ManualX::BN_Trc_StopTraceClick()
{
    // ShowActiveFunction adds lines only while this flag is set, so it has to fall together with
    // the log's closing. The line number is not touched here.
    TraceLogActive = 0;
    CloseTraceLog();
    ShowTraceInfo();
    BN_Trc_StartTrace->setEnabled(true);
    BN_Trc_StopTrace->setEnabled(false);
}

void TDlg_ManualX::StopTraceAfterWriteError()
{
    // Reached from ShowActiveFunction when AddTraceLine reports a failed write. The log is stopped
    // before the message appears, so no further line is tried while the message is open, and the
    // buttons already offer a new start.
    BN_Trc_StopTraceClick();
    ShowErrorEx(11, KIND_ERROR, ERR_HOST, 0, 0, 0);
}

// ---- error buffer ----

void TDlg_ManualX::BN_Clear_ErrBufClick()
{
    // A status request may still be under way, and its answer has to be in before another request
    // goes out. If the wait fails, nothing is sent or cleared.
    if (!WaitPendingStatusAnswer()) return;
    // The payload of two bytes starts at index 4, behind the start mark, the command and the
    // length in bytes 1 to 3.
    DeviceMessage request = MakeRequest(0x4A, 2);
    request[4] = 0x18;
    request[5] = 0;
    uint8_t answer[64] = {};
    ErrorInfo error{};
    if (!SendRequest(request, answer, &error)) {
        // Grid and count stay as they are, so the entries remain on view when the device did not
        // carry out the request.
        ShowError(error);
        return;
    }
    // Cleared only after the request succeeded, and always both: a count left standing would no
    // longer match the empty grid.
    ClearErrorBufferGrid(STG_ErrorBuf);
    ErrorBuffer.Count = 0;
}

void TDlg_ManualX::BN_SaveErrBufClick()
{
    if (!WaitPendingStatusAnswer()) return;
    // Set only after the wait, so the early return above cannot leave polling suspended.
    // SaveErrorBuffer must come back normally for the flag to be released; any path added between
    // the two assignments has to reset it as well.
    MainFlags.PollingSuspended = 1;
    SaveErrorBuffer(this);
    MainFlags.PollingSuspended = 0;
}

// ---- service dump ----

void TDlg_ManualX::BN_DiagnosticClick()
{
    // The dump has three stages: choose the file, read the whole record from the device into
    // TheDiagnosticRecord, and write it out. The name is asked first, so a cancel costs no device
    // traffic, and the file is written only when each piece has been read.
    if (dumpRunning_) return;
    FileDialogRequest request;
    request.folder = AppFolder + "Diagnostic";
    request.filter = u"DAT (*.DAT)";
    request.defaultExtension = "DAT";
    std::string path;
    if (!GetPrompts().SaveFileName(request, path)) return;
    // A path that ends in a separator names no file and is dropped without a message, before the
    // window is disabled.
    if (QFileInfo(QString::fromStdString(path)).fileName().isEmpty()) return;

    // The read serves window events between its blocks: the window takes no input meanwhile,
    // and a second click or closing the window waits for its end.
    dumpRunning_ = true;
    // From here to the point where dumpRunning_ falls there must be no return: the window would
    // stay disabled and each later click would be ignored. That is why a failed read only ends the
    // loop and is reported afterwards.
    setEnabled(false);
    ProgressWindow& progress = GetProgressWindow();
    progress.SetCaption(DiskText(251, true));
    progress.SetPosition(0);
    progress.Show();
    // Pieces of twenty blocks, so that the bar moves.
    constexpr uint32_t kPiece = 20 * 49;
    bool read = true;
    // Emptied so that the message after a failed read cannot show an older error.
    GlobalErrorInfo = ErrorInfo{};
    for (uint32_t address = 0; address < DiagnosticRecord::kSize && read; address += kPiece) {
        // The last piece is cut to what remains, so the read never runs past the end of the
        // record. A size of 2000 would give pieces of 980, 980 and 40.
        const uint32_t count = std::min<uint32_t>(kPiece, uint32_t(DiagnosticRecord::kSize) - address);
        // The same offset is used in the device and in the record, which puts each piece where it
        // belongs. The first failure clears `read` and ends the loop.
        read = ReadDeviceMemory(2, TheDiagnosticRecord.Bytes + address, address, count, &GlobalErrorInfo) != 0;
        // Multiplied before dividing, as the integer quotient alone would stay 0 until the end.
        // With a size of 2000 the bar would go to 49, 98 and 100.
        progress.SetPosition(int((address + count) * 100 / DiagnosticRecord::kSize));
    }
    // The progress window goes and the input comes back before any message, on success and on
    // failure alike.
    progress.Hide();
    setEnabled(true);
    dumpRunning_ = false;

    if (!read) {
        ShowError(GlobalErrorInfo);
        return;
    }
    // Reached only with a complete record. The user gets a message either way, a confirmation or
    // error 18.
    if (WriteDiagnosticFile(path))
        GetPrompts().MessageBox(MsgKind::Information, u"", DiskText(252, false), MsgButtons::Ok);
    else
        ShowErrorEx(18, KIND_ERROR, ERR_HOST, 0, 0, 0);
}
