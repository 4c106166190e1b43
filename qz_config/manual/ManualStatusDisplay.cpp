/*
 * Turns device status records and the global lamp, module and family flags into colours, LED
 * states and texts on the manual window's status panel. ConnectManualStatus ties the StatusHub
 * signals to the drawing functions. A decoded record goes through ShowManualStatus, which draws
 * lamp, inputs and outputs, and switches before the angles; the I/O-state signal sets the LED
 * colours first and then redraws the LEDs and switches. The KO-reset mark is latched in
 * KoResetShown, so it outlives the record that raised it.
 */
#include "manual/ManualStatusDisplay.h"

#include <QLabel>
#include <QPainter>

#include "RoundLed.h"
#include "TextEdit.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/StatusDisplay.h"
#include "main/StatusHub.h"
#include "manual/ManualState.h"
#include "manual/UDlg_ManualX.h"
#include "texts/Conversions.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TImage.h"
#include "texts/ui/TPanel.h"

namespace {

// Reads the global flags and not the record being drawn, so the same record can look different
// once the flags have changed.
bool ModuleFitted() { return (IoModuleFlags & 0x10) != 0; }

TLedStatus Lit(bool on) { return on ? lsOn : lsOff; }

const char* const kNoValue = "-----";

}  // namespace

void DrawOnlineLamp(TDlg_ManualX* d)
{
    TColor colour;
    // Being offline wins over the blink phase. With a BlinkPeriod of 10, phase 5 gives light green
    // and phase 0 silver; phases 1 to 4 and 6 to 9 return before the image is touched, so the last
    // colour stays visible.
    if (!LinkState.DeviceOnline)
        colour = clRed;
    else if (LinkState.BlinkPhase == LinkState.BlinkPeriod / 2)
        colour = clLightGreen;
    else if (LinkState.BlinkPhase == 0)
        colour = clSilver;
    else
        return;
    QImage& canvas = d->IMG_OnlineState->Canvas();
    const int x1 = (canvas.width() - 20) / 2;
    const int y1 = (canvas.height() - 20) / 2;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(ColorToQColor(colour, d->palette()));
    painter.drawEllipse(QRect(x1, y1, 20, 20));
    painter.end();
    d->IMG_OnlineState->update();
}

void SetManualLedColours(TDlg_ManualX* d, int noModule)
{
    // An output LED that has no signal is held lit by ShowManualIoState, and light gray marks it
    // as such. These choices therefore have to match the ones there; the family lines below
    // override the module's choice.
    d->RL_O2->SetLedOnColor(noModule == 1 ? lcLightGray : lcYellow);
    d->RL_O3->SetLedOnColor(noModule == 1 ? lcLightGray : lcYellow);
    if (FamilyFlag10 || FamilyFlag40) d->RL_O3->SetLedOnColor(lcLightGray);
    if (FamilyFlag40) d->RL_O2->SetLedOnColor(lcYellow);
    for (int k = 3; k <= 13; ++k) {
        TLedOnColors colour;
        if (FamilyFlag10)
            colour = lcLightGray;
        else if (noModule == 1)
            colour = (FamilyFlag40 && k < 10) ? lcYellow : lcLightGray;
        else
            colour = lcYellow;
        InputLeds[k]->SetLedOnColor(colour);
    }
    // Replaces what the loop chose for entry 13: the key LED can be yellow without a module,
    // because its bit is followed whenever no fieldbus page is present.
    InputLeds[13]->SetLedOnColor(MainFlags.FieldbusPresent && !FamilyFlag10 ? lcLightGray : lcYellow);
}

void ShowManualIoState(TDlg_ManualX* d, const DeviceStatusRecord& record)
{
    d->P_OK->SetColor(StatusLamps.Ok ? clLightGreen : clBtnFace);
    if (StatusLamps.Ko) {
        // The latch shows the mark once and not with each record. When the KO lamp goes out the
        // mark stays, until the reset button or a new entry into manual mode clears it.
        if (!KoResetShown) {
            KoResetShown = 1;
            d->P_KO_Reset->setVisible(true);
        }
        d->P_KO->SetColor(clRed);
    } else {
        d->P_KO->SetColor(clBtnFace);
    }
    d->RL_O0->SetLedStatus(Lit(StatusLamps.Output1));
    d->RL_O1->SetLedStatus(Lit(StatusLamps.Output2));
    const bool module = ModuleFitted();
    if (module) {
        d->RL_O2->SetLedStatus(Lit(StatusLamps.Output3));
        d->RL_O3->SetLedStatus(FamilyFlag10 ? lsOn : Lit(StatusLamps.Output4));
    } else if (FamilyFlag40) {
        d->RL_O2->SetLedStatus(Lit(StatusLamps.Output3));
        d->RL_O3->SetLedStatus(lsOn);
    } else {
        d->RL_O2->SetLedStatus(lsOn);
        d->RL_O3->SetLedStatus(lsOn);
    }
    // Inputs that the device does not deliver stay lit whatever their bit says. With InputBits
    // 0x0009, no module and FamilyFlag40 clear, LED 0 lights for bit 0, while LED 3 is on because
    // k < 3 fails.
    for (int k = 0; k <= 13; ++k) {
        const bool bit = (record.InputBits & (1u << k)) != 0;
        bool follows;
        if (FamilyFlag40)
            follows = k < 10;
        else
            follows = (module && !FamilyFlag10) || k < 3;
        InputLeds[k]->SetLedStatus(follows ? Lit(bit) : lsOn);
    }
    const bool key = (record.InputBits & (1u << 13)) != 0;
    InputLeds[13]->SetLedStatus(MainFlags.FieldbusPresent ? lsOn : Lit(key));
}

void ShowSwitchSettings(TDlg_ManualX* d, const DeviceStatusRecord& record)
{
    TPanel* const panels[] = {d->PN_DIPSw, d->PN_HexSw1, d->PN_HexSw2, d->PN_HexSw3};
    // The lowest hex digit alone decides the colour of the four panels: 0x120 leaves them on the
    // button face, 0x121 turns them lime.
    const TColor colour = (record.HexSwitches & 0x0F) ? clLime : clBtnFace;
    for (TPanel* p : panels) p->SetColor(colour);
    if (ModuleFitted()) {
        std::u16string dip;
        BitsToText(record.DipSwitches, dip, 8, 1);
        d->PN_DIPSw->setText(ToQString(dip));
        static const char digits[] = "0123456789ABCDEF";
        // The lowest digit goes to the first hex panel: 0x2A7 shows 7, A and 2.
        for (int k = 0; k < 3; ++k)
            panels[k + 1]->setText(QString(QChar(digits[(record.HexSwitches >> (4 * k)) & 0x0F])));
    } else {
        d->PN_DIPSw->setText(QStringLiteral("--------"));
        for (int k = 1; k <= 3; ++k) panels[k]->setText(QStringLiteral("-"));
    }
}

void ShowManualStatus(TDlg_ManualX* d, const DeviceStatusRecord& record)
{
    DrawOnlineLamp(d);
    ShowManualIoState(d, record);
    ShowSwitchSettings(d, record);
    d->P_Comp_QZ->SetColor(ShowCompatibilityColours(1));
    d->P_Comp_PC->SetColor(ShowCompatibilityColours(0));
    d->P_ZeroPosition->SetColor((record.StateBits & 0x01) ? clLightGreen : clBtnFace);
    d->P_Scanning->SetColor((record.StateBits & 0x02) ? clLightGreen : clBtnFace);

    // The two values: the current and the stored one, in mm with a linear scanner head.
    const QString unit = (record.ModuleFlags & 0x03) ? QStringLiteral(" mm") : QStringLiteral(" \u00B0");
    // Values are hundredths, so 1234 becomes 12.34. The value -1 is reserved for "no value", so
    // -0.01 cannot be displayed.
    auto value = [&unit](int32_t v) {
        return v == -1 ? QStringLiteral("*ND*") : QString::asprintf("%6.2f", double(v) * 0.01) + unit;
    };
    d->P_CurrentAngle->setText(value(record.CurrentValue));
    d->P_StoredAngle->setText(value(record.ObjectValue));
    d->P_InpSlctFunc->setText(QString::number(record.SelectedFunction));
}

void ClearManualStatus(TDlg_ManualX* d)
{
    for (TRoundLed* led : {d->RL_O0, d->RL_O1, d->RL_O2, d->RL_O3}) led->SetLedStatus(lsOff);
    d->P_ZeroPosition->SetColor(clBtnFace);
    d->P_Scanning->SetColor(clBtnFace);
    d->P_CurrentAngle->setText(QString::fromLatin1(kNoValue));
    d->P_StoredAngle->setText(QString::fromLatin1(kNoValue));
    d->P_InpSlctFunc->setText(QString::fromLatin1(kNoValue));
    d->L_CurrentAngle->setText(QString::fromLatin1(kNoValue));
    DrawOnlineLamp(d);
}

void ShowManualMessage(TDlg_ManualX* d, const QString& text, const QString& hint)
{
    d->P_Message->setText(text);
    d->P_Message->setToolTip(hint);
}

void ConnectManualStatus(TDlg_ManualX* d)
{
    // The window is the context object of these connections, so they end with it and no lambda
    // runs on a deleted window. A second call for the same window would make each event draw
    // twice.
    StatusHub& hub = StatusHub::Instance();
    QObject::connect(&hub, &StatusHub::ManualStatus, d, [d](const DeviceStatusRecord& r) { ShowManualStatus(d, r); });
    QObject::connect(&hub, &StatusHub::ManualClear, d, [d] { ClearManualStatus(d); });
    QObject::connect(&hub, &StatusHub::ManualMessage, d,
                     [d](const QString& text, const QString& hint) { ShowManualMessage(d, text, hint); });
    QObject::connect(&hub, &StatusHub::OnlineLampBlink, d, [d] { DrawOnlineLamp(d); });
    QObject::connect(&hub, &StatusHub::ManualIoState, d, [d](const DeviceStatusRecord& r) {
        SetManualLedColours(d, (IoModuleFlags & 0x10) ? 0 : 1);
        ShowManualIoState(d, r);
        // The switch panels follow a changed module flag with the record that brings it: drawn
        // while the record was decoded, they still showed the previous module, and the same
        // record coming again is not decoded again.
        ShowSwitchSettings(d, r);
    });
    QObject::connect(&hub, &StatusHub::ManualObjectAngle, d,
                     [d](double value) { d->EB_TS_ObjectAngle->SetValue(value); });
    QObject::connect(&hub, &StatusHub::TeachPermissionChanged, d, [d] {
        if (d->isActiveWindow()) d->STG_FuncTabClick(nullptr);
    });
    QObject::connect(&hub, &StatusHub::StepStopped, d, [d] { d->ShowStepEnded(); });
}
