/*
 * Decodes the Profibus and DeviceNet data blocks into the labels and bit grids of the manual
 * dialog. Multi-byte values are read as little endian and swapped when a flag in the block says
 * big endian. Profibus data is redrawn on every call, whereas ShowDeviceNetData compares the block
 * with a copy of the one last drawn and skips the work when nothing changed. That copy and the
 * flags beside it are shared with ResetDeviceNetView and ResetFieldbusViewState, which alter them
 * to influence the next draw. The grids must have been laid out beforehand.
 */
#include "manual/FieldbusViews.h"

#include <QLabel>
#include <QTableWidget>
#include <cstring>

#include "RoundLed.h"
#include "link/MainLoopState.h"
#include "manual/FieldbusGrids.h"
#include "manual/LeFields.h"
#include "manual/UDlg_ManualX.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"
#include "texts/ui/TPanel.h"

// The block as last drawn, against which the next one is compared.
uint8_t ShownDeviceNetBlock[58] = {};
// Forces a full draw even where the compared bytes are equal; set when the block turns valid and
// cleared once the draw is done.
int32_t DeviceNetRedrawPending = 0;
int32_t DeviceNetWasValid = 0;
// Whether the previous call lit the receive LED, so that this call turns it off.
int32_t DeviceNetLedLit = 0;

namespace {

QString Text(const char16_t* s) { return QString::fromUtf16(s); }
QString Hex(const char* format, uint32_t v) { return QString::asprintf(format, unsigned(v)); }
const QString kBlank = QStringLiteral("---");

// The standard-protocol labels and rows of both halves emptied.
void BlankStandardControls(TDlg_ManualX* d)
{
    for (QLabel* l :
         {d->L_ParNrSts, d->L_ParNrStsH, d->L_ParValSts, d->L_ParValStsH, d->L_MeasuredToolPos, d->L_MeasuredToolPosH,
          d->L_ParNrCmd, d->L_ParNrCmdH, d->L_ParValCmd, d->L_ParValCmdH, d->L_ScanningTolerance,
          d->L_ScanningToleranceH, d->L_ToolPositionSetpoint, d->L_ToolPositionSetpointH})
        l->setText(kBlank);
    // The row counts follow InitDeviceNetGrid: three input rows and two output rows.
    for (uint16_t r = 1; r <= 3; ++r) ClearBitRow32(d->STG_DN_In, r);
    for (uint16_t r = 1; r <= 2; ++r) ClearBitRow32(d->STG_DN_Out, r);
}

void BlankOkumaControls(TDlg_ManualX* d)
{
    for (QLabel* l : {d->L_DN_ToolNr3, d->L_DN_ToolNr3H, d->L_ToolPositionSetpoint3, d->L_ToolPositionSetpoint3H})
        l->setText(kBlank);
    ClearBitRow8(d->STG_DN_OkumaProtP, 1);
    ClearBitRow8(d->STG_DN_OkumaProtP, 2);
    ClearBitRow8(d->STG_DN_OkumaProtC, 1);
}

}  // namespace

void ShowProfibusData(TDlg_ManualX* d, const uint8_t block[18])
{
    // Bit 0 of the first byte gives the byte order. Six words follow from offset 1, first the
    // three outputs and then the three inputs.
    const int big = block[0] & 1;
    d->L_PB_Format->setText(big ? QStringLiteral("Big Endian") : QStringLiteral("Little Endian"));
    auto word = [&](int offset) { return SwapWord(LeGet16(block + offset), big); };
    const uint16_t ew1 = word(7), ew2 = word(9), ew3 = word(11), aw1 = word(1), aw2 = word(3), aw3 = word(5);
    // Bits 3 to 7 hold the parameter number and the high byte its value: 0x4444 shows 8 and 68.
    // Bits 0 to 2 appear in the bit row alone.
    d->L_PB_ParNrSts->setText(QString::number((ew1 >> 3) & 0x1F));
    d->L_PB_ParValSts->setText(QString::number(ew1 >> 8));
    d->L_PB_MeasuredToolPos->setText(Text(FormatHundredths(int32_t(ew3))));
    ShowProfibusWordRow(d->STG_PB_In, ew1, 1);
    ShowProfibusWordRow(d->STG_PB_In, ew2, 2);
    ShowProfibusWordRow(d->STG_PB_In, ew3, 3);
    d->L_PB_ParNrCmd->setText(QString::number((aw1 >> 3) & 0x1F));
    d->L_PB_ParValCmd->setText(QString::number(aw1 >> 8));
    // Only the high byte of this word is the tolerance; the low byte is visible just in the bit
    // row.
    d->L_PB_ScanningTolerance->setText(Text(FormatTenths(int32_t(aw2 >> 8))));
    d->L_PB_ToolPositionSetpoint->setText(Text(FormatHundredths(int32_t(aw3))));
    ShowProfibusWordRow(d->STG_PB_Out, aw1, 1);
    ShowProfibusWordRow(d->STG_PB_Out, aw2, 2);
    ShowProfibusWordRow(d->STG_PB_Out, aw3, 3);
}

void ShowProfibusTestPattern(TDlg_ManualX* d)
{
    const uint16_t pattern[6] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
    // Both bytes of a pattern word are equal, so the display is the same in either byte order.
    // Byte 0 is not written, and the format label keeps following the block's own flag.
    for (int k = 0; k < 6; ++k) {
        ProfibusBlock[1 + 2 * k] = uint8_t(pattern[k]);
        ProfibusBlock[2 + 2 * k] = uint8_t(pattern[k] >> 8);
    }
    ShowProfibusData(d, ProfibusBlock);
}

// Does not touch the Okuma controls; ShowDeviceNetData blanks those separately for an invalid
// block.
void TDlg_ManualX::ResetDeviceNetView()
{
    for (QLabel* l : {L_MacId, L_DN_Format, L_DN_BaudrateType, L_DN_BaudrateVal, L_ProtocolC, L_ProtocolP})
        l->setText(kBlank);
    BlankStandardControls(this);
    ClearBitRow8(STG_DN_ShortProtP, 1);
    L_DN_ToolNr->setText(kBlank);
    L_DN_ToolNrH->setText(kBlank);
    ClearBitRow8(STG_DN_ShortProtC, 1);
    // No MAC id has this value: the next block drawn redraws the header.
    ShownDeviceNetBlock[8] = 255;
}

void ShowDeviceNetData(TDlg_ManualX* d)
{
    const uint8_t* b = DeviceNetBlock;
    const uint32_t state = LeGet32(b), config = LeGet32(b + 4);
    const bool valid = (state & 2) != 0;
    // While the block was invalid the protocol labels were blanked, so its return to valid has to
    // force them to be written again.
    if (valid && !DeviceNetWasValid) DeviceNetRedrawPending = 1;

    // The receive LED blinks with the device's receive activity.
    if (!valid || DeviceNetLedLit) {
        // With the activity bit steadily set, successive calls switch the LED on, off and on
        // again. This runs before the comparison below, since the blinking must go on while the
        // block stays the same.
        d->RL_DN_RcvState->SetLedStatus(TRoundLed::lsOff);
        DeviceNetLedLit = 0;
    } else if (state & 4) {
        d->RL_DN_RcvState->SetLedStatus(TRoundLed::lsOn);
        DeviceNetLedLit = 1;
    }

    if (!DeviceNetRedrawPending && std::memcmp(b, ShownDeviceNetBlock, 58) == 0) {
        DeviceNetWasValid = valid;
        return;
    }
    // Bits 3 to 6 are the produced protocol, bits 7 to 10 the consumed one, and bits 1 and 2 the
    // byte order, where 1 means big endian. A config of 0x112 gives p = 2, c = 2 and big endian.
    const int p = int((config >> 3) & 0xF), c = int((config >> 7) & 0xF);
    const int big = ((config >> 1) & 3) == 1 ? 1 : 0;
    const uint8_t* shown = ShownDeviceNetBlock;

    // The first ten bytes hold the state, the configuration, the MAC id and the baud rate. A
    // change in the process data alone leaves these labels as they are.
    if (std::memcmp(b, shown, 10) != 0) {
        d->L_MacId->setText(QString::number(b[8]));
        d->L_DN_Format->setText(big ? QStringLiteral("Big Endian") : QStringLiteral("Little Endian"));
        // The mask 0x7F8 covers bits 3 to 10, the two protocol numbers, so other configuration
        // changes do not switch the panels.
        if (((config ^ LeGet32(shown + 4)) & 0x7F8) != 0 || DeviceNetRedrawPending) {
            auto protocol = [](int n) {
                // Protocols 0 to 3 have the texts 400 to 403; a higher number is shown as it is.
                return n <= 3 ? Text(GetDiskText(int16_t(400 + n), false)) : QString::number(n);
            };
            d->L_ProtocolP->setText(protocol(p));
            d->L_ProtocolC->setText(protocol(c));
            // The produced protocol alone decides both halves. Protocol 1 hides all four panels,
            // as it uses the standard controls.
            d->P_DN_ShortProtP->setVisible(p == 0);
            d->P_DN_ShortProtC->setVisible(p == 0);
            d->P_DN_OkumaProtP->setVisible(p == 2);
            d->P_DN_OkumaProtC->setVisible(p == 2);
        }
        if (valid) {
            d->L_DN_BaudrateType->setText(Text(GetDiskText(config & 1 ? 366 : 356, false)));
            static const char* const rates[3] = {"125 kBaud", "250 kBaud", "500 kBaud"};
            // Codes 0 to 2 index the table; a higher code shows "Error" instead of reading past
            // its end.
            d->L_DN_BaudrateVal->setText(b[9] <= 2 ? QString::fromLatin1(rates[b[9]]) : QStringLiteral("Error"));
        } else {
            // Nothing of an invalid block is shown as current, the Okuma data included.
            d->ResetDeviceNetView();
            BlankOkumaControls(d);
            // Written after the reset, which puts dashes into both baud rate labels.
            d->L_DN_BaudrateType->setText(Text(GetDiskText(395, false)));
            d->L_DN_BaudrateVal->setText(QString());
        }
        d->L_DN_24V_State->setText(Text(GetDiskText(state & 1 ? 132 : 133, false)));
    }

    if (valid) {
        // The consumed data starts at offset 10 and the produced data at offset 34, whatever the
        // protocol.
        if (p == 1) {
            d->L_ParNrSts->setText(QString::number(SwapWord(LeGet16(b + 35), big)));
            d->L_ParNrStsH->setText(Hex("%04XH", SwapWord(LeGet16(b + 35), big)));
            d->L_ParValSts->setText(QString::number(SwapDword(LeGet32(b + 37), big)));
            d->L_ParValStsH->setText(Hex("%08XH", SwapDword(LeGet32(b + 37), big)));
            const uint32_t measured = SwapDword(LeGet32(b + 49), big);
            d->L_MeasuredToolPos->setText(Text(FormatHundredths(int32_t(measured))));
            d->L_MeasuredToolPosH->setText(Hex("%08XH", measured));
            // A single byte, so bitCount 8 places it in the last eight bit columns and prints two
            // hex digits.
            ShowBitRow32(d->STG_DN_In, b[34], 1, 8);
            ShowBitRow32(d->STG_DN_In, SwapDword(LeGet32(b + 41), big), 2, 32);
            ShowBitRow32(d->STG_DN_In, SwapDword(LeGet32(b + 45), big), 3, 32);
            d->L_ParNrCmd->setText(QString::number(SwapWord(LeGet16(b + 11), big)));
            d->L_ParNrCmdH->setText(Hex("%04XH", SwapWord(LeGet16(b + 11), big)));
            d->L_ParValCmd->setText(QString::number(SwapDword(LeGet32(b + 13), big)));
            d->L_ParValCmdH->setText(Hex("%08XH", SwapDword(LeGet32(b + 13), big)));
            const uint32_t tolerance = SwapDword(LeGet32(b + 21), big), setpoint = SwapDword(LeGet32(b + 25), big);
            d->L_ScanningTolerance->setText(Text(FormatTenths(int32_t(tolerance))));
            d->L_ScanningToleranceH->setText(Hex("%08XH", tolerance));
            d->L_ToolPositionSetpoint->setText(Text(FormatHundredths(int32_t(setpoint))));
            d->L_ToolPositionSetpointH->setText(Hex("%08XH", setpoint));
            ShowBitRow32(d->STG_DN_Out, b[10], 1, 8);
            ShowBitRow32(d->STG_DN_Out, SwapDword(LeGet32(b + 17), big), 2, 32);
        } else if (p == 2) {
            const uint16_t v = LeGet16(b + 11);  // never swapped
            // Bit 7 of the command byte decides what the word means: a tool number when set,
            // otherwise a position setpoint. The other pair of labels gets dashes.
            const bool tool = (b[10] & 0x80) != 0;
            const QString dashes = QStringLiteral("-----");
            d->L_DN_ToolNr3->setText(tool ? QString::number(v) : dashes);
            d->L_DN_ToolNr3H->setText(tool ? Hex("%02XH", v) : dashes);
            d->L_ToolPositionSetpoint3->setText(tool ? dashes : QString::number(v));
            d->L_ToolPositionSetpoint3H->setText(tool ? dashes : Hex("%02XH", v));
            ShowBitRow8(d->STG_DN_OkumaProtP, b[34], 1, 8);
            ShowBitRow8(d->STG_DN_OkumaProtP, b[35], 2, 8);
            ShowBitRow8(d->STG_DN_OkumaProtC, b[10], 1, 8);
        } else {
            // Reached for protocol 0 and for numbers above 2. For the latter the short panels are
            // hidden, so these values are written but not seen.
            d->L_DN_ToolNr->setText(QString::number(b[11]));
            d->L_DN_ToolNrH->setText(Hex("%02XH", b[11]));
            ShowBitRow8(d->STG_DN_ShortProtP, b[34], 1, 8);
            ShowBitRow8(d->STG_DN_ShortProtC, b[10], 1, 8);
            // A protocol without a layout of its own shows no earlier values as current.
            if (p != 0) BlankStandardControls(d);
        }
    }
    DeviceNetRedrawPending = 0;
    // Copied last, because the header comparisons above still need the previous block.
    std::memcpy(ShownDeviceNetBlock, b, 58);
    DeviceNetWasValid = valid;
}

// Resets the remembered state and the bit hints but no widget; labels and grids keep their
// contents until the next draw.
void ResetFieldbusViewState()
{
    std::memset(ShownDeviceNetBlock, 0, sizeof ShownDeviceNetBlock);
    DeviceNetRedrawPending = DeviceNetWasValid = DeviceNetLedLit = 0;
    ResetFieldbusHints();
}
