/*
 * Shows the device's state in the main window's status bar or, when the functions get no bar,
 * sends it through StatusHub signals to manual mode. ApplyStatusRecord unpacks a status record
 * into the shared StatusLamps, which the drawing callback later reads to choose its colours. It
 * also passes a finished teach result to the view named by TeachResultTarget. ShowDeviceStatusText
 * rebuilds StatusMessageList, from which the hints and manual messages are made. A bar gets its
 * drawing and hints only after AttachStatusBar.
 */
#include "main/StatusDisplay.h"

#include <QPainter>
#include <QRect>
#include <cmath>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "link/DeviceIdentity.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "main/StatusHub.h"
#include "main/TStatusBar.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

namespace {

// The parameter is a text number, not a bit position; callers translate their bits first. Numbers
// outside 1 to 14 give text 15.
QString StatusQzrText(int bit)
{
    switch (bit) {
    case 1: return ToQString(SectionText(1, u"STAT_QZR", 80));
    case 2: return ToQString(SectionText(2, u"STAT_QZR", 80));
    case 3: return ToQString(SectionText(3, u"STAT_QZR", 80));
    case 4: return ToQString(SectionText(4, u"STAT_QZR", 80));
    case 5: return ToQString(SectionText(5, u"STAT_QZR", 80));
    case 6: return ToQString(SectionText(6, u"STAT_QZR", 80));
    case 7: return ToQString(SectionText(7, u"STAT_QZR", 80));
    case 8: return ToQString(SectionText(8, u"STAT_QZR", 80));
    case 9: return ToQString(SectionText(9, u"STAT_QZR", 80));
    case 10: return ToQString(SectionText(10, u"STAT_QZR", 80));
    case 11: return ToQString(SectionText(11, u"STAT_QZR", 80));
    case 12: return ToQString(SectionText(12, u"STAT_QZR", 80));
    case 13: return ToQString(SectionText(13, u"STAT_QZR", 80));
    case 14: return ToQString(SectionText(14, u"STAT_QZR", 80));
    default: return ToQString(SectionText(15, u"STAT_QZR", 80));
    }
}

// "%6.2f" of hundredths with a point whatever the locale.
QString Fixed62(int32_t hundredths) { return QString::asprintf("%6.2f", double(hundredths) * 0.01); }

// Either of the two low bits is enough; ShowAngles then uses millimetres instead of degrees.
bool LinearHead(uint16_t moduleFlags) { return (moduleFlags & 0x03) != 0; }

}  // namespace

// The panel has room for one message, so it shows the last one found, with the count in front when
// there are several, while StatusMessageList collects them for the hint. Error bits 0x05 with no
// status flags give "2*" followed by text 3.
void ShowDeviceStatusText(TStatusBar* bar, uint8_t errorBits, uint16_t statusFlags)
{
    int count = 0;
    StatusMessageList.clear();
    QString text;
    if (MainFlags.BootState != 0) {
        text = StatusQzrText(10);
    } else if (errorBits != 0) {
        uint8_t details[8] = {};
        // This sends a request to the device, so it is made only when an error bit is set and the
        // device is not in its boot state. If it fails, the messages appear without the bracketed
        // detail value.
        const bool haveDetails = ReadErrorDetails(details) != 0;
        for (int k = 0; k <= 6; ++k) {
            if (!(errorBits & (1u << k))) continue;
            text = StatusQzrText(k + 1);
            if (haveDetails) text = QString("%1 [%2]").arg(text).arg(unsigned(details[k]));
            StatusMessageList += ToU16(text) + u"\n";
            ++count;
        }
        // Bits 0 to 6 were handled above, so only bit 7 can lead here and the code shown is 80H.
        if (count == 0) {
            text = StatusQzrText(9) + QString::asprintf(" Errorcode: %02XH", unsigned(errorBits));
            count = 1;
        }
    }
    // Pairs of status bit and text number; bits 2 and 3 have no message. The order matters, as the
    // last match stays on the panel: flags 0x21 list texts 8 and 11 and show 11.
    static const struct {
        int bit, text;
    } flags[] = {{0, 8}, {1, 12}, {4, 14}, {5, 11}, {6, 13}, {7, 15}};
    for (const auto& f : flags) {
        if (!(statusFlags & (1u << f.bit))) continue;
        text = StatusQzrText(f.text);
        StatusMessageList += ToU16(text) + u"\n";
        ++count;
    }
    if (count > 1) text = QString("%1* %2").arg(count).arg(text);
    if (bar) {
        bar->SetPanelText(0, text);
    } else {
        emit StatusHub::Instance().ManualMessage(text,
                                                 ToQString(MessageHintHeading) + "\n" + ToQString(StatusMessageList));
    }
}

// Values are in hundredths: 9050 becomes " 90.50" plus the unit. While the setup wizard is open
// the bar shows the record's angles instead of its current and object values, and so always in
// degrees.
void ShowAngles(TStatusBar* bar, const DeviceStatusRecord& record)
{
    int32_t a = record.CurrentValue;
    int32_t b = record.ObjectValue;
    if (bar && MainFlags.SetupWizardOpen) {
        a = record.CurrentAngle;
        b = record.ObjectAngle;
    }
    QString textA = Fixed62(a);
    const QString textB = Fixed62(b);
    if (bar) {
        const bool mm = LinearHead(record.ModuleFlags) && !MainFlags.SetupWizardOpen;
        const QString unit = mm ? QStringLiteral(" mm") : QStringLiteral(" \u00B0");
        // For a linear head -1 is a marker and not a measurement of -0.01 mm.
        if (mm && a == -1) textA = QStringLiteral("*ND*");
        bar->SetPanelText(4, textA + unit);
        bar->SetPanelText(5, textB + unit);
    }
    // Without a bar manual mode draws its own value panels from the record (StatusHub::ManualStatus).
}

void ClearStatusDisplay(TStatusBar* bar)
{
    if (!bar) {
        emit StatusHub::Instance().ManualClear();
    } else {
        // Drawing takes the lamp colours from StatusLamps, so they are reset before the repaint is
        // requested.
        StatusLamps = TStatusLamps{};
        bar->SetPanelText(3, QStringLiteral("-----"));
        bar->SetPanelText(4, QStringLiteral("-----"));
        bar->SetPanelText(5, QStringLiteral("-----"));
        bar->Invalidate();
    }
    emit StatusHub::Instance().ProgramModuleLabels(QStringLiteral("-----"), QStringLiteral("-----"),
                                                   QStringLiteral("-----"));
}

void ShowStatusMessage(TStatusBar* bar, const QString& text)
{
    // The choice goes by ActiveStatusBar and not by the parameter: while a bar is active, a null
    // bar shows nothing and manual mode gets no message either.
    if (ActiveStatusBar) {
        if (bar) bar->SetPanelText(0, text);
    } else {
        emit StatusHub::Instance().ManualMessage(text,
                                                 ToQString(MessageHintHeading) + "\n" + ToQString(StatusMessageList));
    }
}

// Copies answer bytes 5 to 12 and returns 1. On a failed request it returns 0 and leaves the
// caller's array as it was.
int ReadErrorDetails(uint8_t details[8])
{
    DeviceMessage request = MakeRequest(0x2A, 1);
    request[4] = 0x19;
    uint8_t answer[64] = {};
    ErrorInfo error{};
    if (!SendRequest(request, answer, &error)) return 0;
    for (int i = 0; i < 8; ++i) details[i] = answer[5 + i];
    return 1;
}

namespace {

void SetFunctionObjectAngle(uint16_t n, int32_t value, bool rebuildRow)
{
    CurrentImage.Functions[n].ObjectAngle = value;
    if (rebuildRow) RefreshFunctionRow(n);
}

// Function records form groups of four. A cluster member in role 0 or 3 carries a pair of results,
// stored in roles 1 and 2 of its group; other functions store one value in their own record. For n
// = 7 the base is 4, so the right value goes to record 5 and the left to 6.
void DeliverFunctionResult(int32_t code, const DeviceStatusRecord& r)
{
    // The code becomes an array index below, so a value outside the records is dropped here.
    if (code < 0 || code >= FUNCTION_RECORD_COUNT) return;
    const uint16_t n = uint16_t(code);
    const bool small = FamilyFlag10 != 0;
    StatusHub& hub = StatusHub::Instance();
    auto program = [&hub](int field, int32_t v) { emit hub.ProgramObjectAngle(field, double(v) * 0.01); };
    auto gridRow = [&hub](uint16_t f) { emit hub.ProgramGridRowChanged(f); };
    const bool member = (CurrentImage.Functions[n].Flags & FLAG_CLUSTER_MEMBER) != 0;
    const int role = n % 4;
    const uint16_t base = uint16_t(n - role);
    if (!member || role == 1 || role == 2) {
        SetFunctionObjectAngle(n, r.ObjectValue, true);
        // With FamilyFlag10 set the values go to the program view's two fields instead of grid
        // rows: a function outside a cluster and member 1 fill field 0, member 2 fills field 1.
        // Other members are stored without a signal.
        if (small) {
            if (!member || n == 1)
                program(0, r.ObjectValue);
            else if (n == 2)
                program(1, r.ObjectValue);
        } else {
            gridRow(n);
        }
        return;
    }
    // Role 0 delivers the left value first and role 3 the right one, so the two record fields swap
    // meaning with the role.
    const int32_t right = role == 0 ? r.SecondObjectValue : r.ObjectValue;
    const int32_t left = role == 0 ? r.ObjectValue : r.SecondObjectValue;
    SetFunctionObjectAngle(uint16_t(base + 1), right, !small);
    SetFunctionObjectAngle(uint16_t(base + 2), left, !small);
    program(0, right);
    program(1, left);
    if (!small) {
        gridRow(uint16_t(base + 1));
        gridRow(uint16_t(base + 2));
    }
}

// The low four bits choose the target field: 0x2003 sends the formatted angle to field 3. Code
// 0x2004 has no field and passes the raw hundredths to the test scan instead. The calculate
// buttons are refreshed in either case.
void DeliverSetupResult(int32_t code, const DeviceStatusRecord& r)
{
    StatusHub& hub = StatusHub::Instance();
    const QString text = ToQString(FormatHundredths(r.ObjectAngle));
    switch (code & 0x0F) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6: emit hub.SetupObjectAngle(code & 0x0F, text); break;
    default: break;
    }
    if (code == 0x2004) emit hub.SetupTestScan(r.ObjectAngle);
    emit hub.UpdateCalculateButtons();
}

void DeliverClusterResult(int32_t code, const DeviceStatusRecord& r)
{
    StatusHub& hub = StatusHub::Instance();
    // The 0x4000 flag is divisible by 4, so it can stay in the code without changing the role:
    // 0x4001 gives 1.
    const int role = code % 4;
    if (FamilyFlag10) {
        if (role == 1) emit hub.ProgramObjectAngle(0, r.ObjectValue * 0.01);
        if (role == 2) emit hub.ProgramObjectAngle(1, r.ObjectValue * 0.01);
        return;
    }
    // Role 0 brings both values, the second one for field 0, in the same arrangement as in
    // DeliverFunctionResult. Role 3 delivers nothing.
    if (role == 0) {
        emit hub.ClusterObjectAngle(0, r.SecondObjectValue * 0.01);
        emit hub.ClusterObjectAngle(1, r.ObjectValue * 0.01);
    } else if (role == 1) {
        emit hub.ClusterObjectAngle(0, r.ObjectValue * 0.01);
    } else if (role == 2) {
        emit hub.ClusterObjectAngle(1, r.ObjectValue * 0.01);
    }
}

// The flag bits name the view that asked for the teach, and the first one set decides; a code with
// none of them is a plain function number. A target of -1 has every bit set and would take the
// first branch, so the caller must rule it out.
void DeliverTeachResult(int32_t code, const DeviceStatusRecord& r)
{
    if (code & 0x1000) {
        emit StatusHub::Instance().FunctionEditorObjectAngle(r.ObjectValue * 0.01);
    } else if (code & 0x2000) {
        DeliverSetupResult(code, r);
    } else if (code & 0x4000) {
        DeliverClusterResult(code, r);
    } else if (code & 0x8000) {
        emit StatusHub::Instance().ManualObjectAngle(r.ObjectValue * 0.01);
    } else {
        DeliverFunctionResult(code, r);
    }
}

}  // namespace

// The lamps are set first because both the repaint and the teach routing below depend on them.
void ApplyStatusRecord(TStatusBar* bar, const DeviceStatusRecord& record, bool routeTeachResult)
{
    StatusLamps.Ok = (record.StateBits >> 3) & 1;
    StatusLamps.Ko = (record.StateBits >> 4) & 1;
    StatusLamps.Output1 = record.OutputBits & 1;
    StatusLamps.Output2 = (record.OutputBits >> 1) & 1;
    StatusLamps.Output3 = (record.OutputBits >> 2) & 1;
    StatusLamps.Output4 = (record.OutputBits >> 3) & 1;
    if (bar) {
        bar->Invalidate();
    } else {
        emit StatusHub::Instance().ManualStatus(record);
    }
    // Devices before 1.14.3 are treated as always ready; from that version on, bit 2 of the module
    // flags decides.
    RLTeachReady = DeviceVersionAtLeast(1, 14, 3) ? ((record.ModuleFlags >> 2) & 1) : 1;
    if (RLTeachReady != RLTeachReadyPrevious) emit StatusHub::Instance().TeachPermissionChanged();
    // A pending target waits through records showing neither Ok nor Ko. Ok delivers the result and
    // Ko discards it; both clear the target, or the next Ok record would be delivered again.
    if (routeTeachResult && TeachResultTarget != -1 && (StatusLamps.Ok || StatusLamps.Ko)) {
        if (StatusLamps.Ok) DeliverTeachResult(TeachResultTarget, record);
        TeachResultTarget = -1;
    }
    if (bar) {
        QString text;
        // Bit 1 takes precedence when both bits are set; with neither, the panel is emptied.
        if (record.StateBits & 0x02)
            text = ToQString(DiskText(169, false));
        else if (record.StateBits & 0x01)
            text = ToQString(DiskText(170, false));
        bar->SetPanelText(3, text);
    }
    // Updated only after the comparison above; done earlier, a change would never be signalled.
    RLTeachReadyPrevious = RLTeachReady;
}

// Returns a colour and draws nothing itself. Grey means there is nothing to judge yet, green no
// objection, yellow a version difference and red one with a refused download or dropped content.
// The tests build on each other, so their order matters.
TColor ShowCompatibilityColours(int deviceSide)
{
    if (deviceSide) {
        if (!(VersionFlags & VF_DEVICE_VALID)) return clGray;
        if (!(VersionFlags & VF_DEVICE_OLDER)) return clLightGreen;
        return (VersionFlags & VF_DOWNLOAD_REFUSED) ? clRed : clYellow;
    }
    if (!(VersionFlags & VF_COMPARED)) return clGray;
    if (!(VersionFlags & VF_DATA_NEWER)) return clLightGreen;
    return (VersionFlags & VF_CONTENT_DROPPED) ? clRed : clYellow;
}

TColor StatusPanelColour(int panel)
{
    const bool boot = MainFlags.BootState != 0;
    switch (panel) {
    case 1: return StatusLamps.Ok ? clLightGreen : clSilver;
    case 2: return StatusLamps.Ko ? clRed : clSilver;
    case 6: return boot ? clGray : ShowCompatibilityColours(1);
    case 7: return boot ? clGray : ShowCompatibilityColours(0);
    case 8:
        if (!LinkState.DeviceOnline) return clRed;
        // Half the period serves as a bit mask, which gives equal on and off times when the period
        // is a power of two: with 8 the mask is 4, so phases 4 to 7 are lit and 0 to 3 are silver.
        if (LinkState.BlinkPhase & (LinkState.BlinkPeriod / 2)) return boot ? clRed : clLightGreen;
        return clSilver;
    default: return clBtnFace;
    }
}

void DrawStatusPanel(TStatusBar* bar, const TStatusPanel& panel, QPainter& painter, const QRect& rect)
{
    const int h = (bar->height() - 15) / 2;
    const QColor colour = ColorToQColor(StatusPanelColour(panel.Index), bar->palette());
    switch (panel.Index) {
    case 1:
    case 2:
    case 6:
    case 7: {
        // Indexed by panel number; the case labels above keep the index to the filled places, so a
        // new label needs its text here too.
        static const char* const texts[] = {"", " OK", " KO", "", "", "", " QZ", " PC"};
        painter.fillRect(rect, colour);
        painter.setPen(bar->palette().color(QPalette::WindowText));
        const QFontMetrics metrics(painter.font());
        // drawText takes the baseline as its y position, hence the added ascent.
        painter.drawText(rect.left(), rect.top() + 1 + metrics.ascent(), QString::fromLatin1(texts[panel.Index]));
        break;
    }
    case 8: {
        // Centres the 12 pixel lamp: in a panel 40 wide it starts 14 from the left edge.
        const int x1 = rect.left() + (rect.width() - 12) / 2;
        const int y1 = rect.top() + h;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::black);
        painter.setBrush(colour);
        painter.drawEllipse(QRect(x1, y1, 12, 12));
        break;
    }
    default: break;
    }
}

QString StatusPanelHint(int panel)
{
    switch (panel) {
    case 0: return ToQString(MessageHintHeading) + "\n" + ToQString(StatusMessageList);
    case 1: return ToQString(DiskText(267, true));
    case 2: return ToQString(DiskText(268, true));
    case 3: return ToQString(DiskText(269, true));
    case 4: return ToQString(DiskText(270, true));
    case 5: return ToQString(DiskText(271, true));
    case 6: return ToQString(GetCompatibilityText(1));
    case 7: return ToQString(GetCompatibilityText(0));
    default: return ToQString(StatText(25));
    }
}

// Adds up the panel widths until the end passes the mouse position. A panel owns its left edge but
// not its right: with a first width of 200, x = 199 is panel 0 and x = 200 is panel 1.
bool StatusBarHint(TStatusBar* bar, const QPoint& pos, QString& hint, QRect& cursorRect)
{
    if (!ActiveStatusBar || bar != ActiveStatusBar) return false;
    int start = 0;
    for (int i = 0; i < TStatusBar::kPanelCount; ++i) {
        // The last panel counts as 1000 wide, so it also covers whatever room is left at the right
        // of the bar.
        const int width = i == TStatusBar::kPanelCount - 1 ? 1000 : bar->Panel(i).Width;
        const int end = start + width;
        if (end > pos.x()) {
            cursorRect = bar->rect();
            cursorRect.setLeft(start);
            hint = StatusPanelHint(i);
            return true;
        }
        start = end;
    }
    return false;
}

// The bar must not be null. Both callbacks are free functions that get the bar as an argument, so
// they can serve more than one bar.
void AttachStatusBar(TStatusBar* bar)
{
    bar->OnDrawPanel = DrawStatusPanel;
    bar->OnShowHint = StatusBarHint;
}
