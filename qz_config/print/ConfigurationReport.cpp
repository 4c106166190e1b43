/*
 * Turns the configuration into a list of numbered label and value lines and draws them on a print
 * target. BuildReportLines takes most values from the controls of the two settings dialogs and
 * some from PrintImage, so the dialogs must already show the configuration to be printed.
 * SetValueColumn has to run before anything is drawn, because DrawLine wraps labels and places
 * values by u.valueX. The position u.y is then handed from the heading block to the report lines,
 * each line first moving down by its own step.
 */
#include "print/ConfigurationReport.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <algorithm>

#include "config/ConfigImage.h"
#include "editors/HeaderSettings.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "link/DeviceIdentity.h"
#include "print/PrintConfiguration.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/TRadioGroup.h"

// Indexed by the value itself, 0 or 1. Both texts start out empty, and a yes/no line has no
// visible value until they are filled.
std::array<QString, 2> YesNoTexts;

namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// A label: the text followed by ":" (one only: a language text may end with its own).
QString Colon(const std::u16string& text)
{
    QString label = Q(text);
    if (!label.endsWith(u':')) label += u':';
    return label;
}

// The value column, in character widths.
constexpr int kValueColumn = 34;

// The text that the control of a header field shows, found through the header field table.
QString Field(const char* name)
{
    // A name that is not in the table gives an empty text, so the line is still printed with its
    // label.
    const THeaderSetting* setting = FindHeaderSetting(name);
    return setting ? HeaderSettingText(*setting, Dlg_Program, Dlg_AdvancedOptions) : QString();
}

// The caption of a radio group or a label of the settings dialog, followed by ":".
QString Caption(const QWidget* control)
{
    // qobject_cast gives null for a null pointer, so a missing dialog or label falls through both
    // tests and leaves just the colon.
    if (auto* group = qobject_cast<const TRadioGroup*>(control)) return group->title() + u':';
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text() + u':';
    return QStringLiteral(":");
}

// The range test also protects the array index: a value such as 2 gives an empty text instead of
// reading past the two entries.
QString YesNo(int32_t value) { return value == 0 || value == 1 ? YesNoTexts[size_t(value)] : QString(); }

// Collects the lines in print order. The overload without a value is for headings, whose text may
// run across the whole page.
class TLines {
public:
    std::vector<TReportLine> lines;
    void Add(int number, int step, int column, const QString& label)
    {
        lines.push_back({number, step, column, label, QString(), false});
    }
    // The line counts as having a value even if the text is empty, so its label still keeps clear
    // of the value column.
    void Add(int number, int step, int column, const QString& label, const QString& value)
    {
        lines.push_back({number, step, column, label, value, true});
    }
};

}  // namespace

// The numbers are fixed per entry and not counted up: the small model goes from 15 straight to 19.
// The second number is how many line heights to move down before drawing, so 2 leaves a blank line
// above a heading. The third is the indent in characters.
std::vector<TReportLine> BuildReportLines()
{
    TDlg_Program* d = Dlg_Program;
    TDlg_AdvancedOptions* a = Dlg_AdvancedOptions;
    const ConfigHeader& p = PrintImage.Header;
    const bool standard = FamilyFlag10 == 0;
    // These two fetch a control through a pointer to member and give null when the dialog does not
    // exist, so the lines below need no checks of their own.
    auto dlg = [d](auto member) -> const QWidget* { return d ? static_cast<const QWidget*>(d->*member) : nullptr; };
    auto adv = [a](auto member) -> const QWidget* { return a ? static_cast<const QWidget*>(a->*member) : nullptr; };
    using D = TDlg_Program;
    using A = TDlg_AdvancedOptions;
    TLines l;

    // General settings.
    l.Add(1, 0, 4, Colon(DiskText(203, true)),
          Q(CurrentImage.Header.SetupFlag != 0 ? DiskText(205, true) : DiskText(204, true)));
    l.Add(2, 2, 4, Colon(DiskText(82, true)));
    l.Add(3, 1, 6, Colon(DiskText(90, true)), Field("Scanner"));
    l.Add(4, 1, 6, Colon(DiskText(253, true)), Field("HomePosOffset"));
    // The number and the selected entry of the radio group beside it are joined into one value.
    l.Add(5, 1, 6, Colon(DiskText(247, true)),
          Field("CrashFreeArea") + u' ' + SelectedItem(adv(&A::RBG_GS_CrashFreeArea)));
    l.Add(6, 1, 6, Colon(DiskText(254, true)), Field("ToolChangeTime"));
    l.Add(7, 1, 6, Colon(DiskText(275, true)), Field("LimitPosition"));
    l.Add(8, 1, 6, Colon(DiskText(233, true)), Field("Position1"));
    l.Add(9, 1, 6, Colon(DiskText(234, true)), Field("Position2"));
    l.Add(10, 1, 6, Colon(DiskText(94, true)), YesNo(p.ReturnTrvMon));
    l.Add(11, 1, 6, Colon(DiskText(89, true)), Q(p.RotDir != 0 ? DiskText(103, true) : DiskText(102, true)));
    l.Add(12, 1, 6, Colon(DiskText(96, true)), YesNo(p.TeachCntClear));
    // Only the lowest bit decides. Without the mask a value of 3 would be neither 0 nor 1 and the
    // line would stay blank.
    l.Add(13, 1, 6, Colon(DiskText(97, true)), YesNo(p.PowerOnMove & 1));
    l.Add(14, 1, 6, Colon(DiskText(306, true)), Field("ScanningMode"));
    l.Add(15, 1, 6, Colon(DiskText(310, true)), Field("PrepositionIntensity"));
    if (standard) {
        l.Add(16, 1, 6, Colon(DiskText(311, true)), Field("GoBackMonitoring"));
        l.Add(17, 1, 6, Colon(DiskText(312, true)), Field("HomePosVariant"));
        l.Add(18, 1, 6, Colon(DiskText(313, true)), Field("KoDetection"));
    }
    l.Add(19, 1, 6, Colon(DiskText(443, true)), Field("Rescan"));
    l.Add(20, 1, 6, Colon(DiskText(462, true)), Field("AddTeachCycles"));
    if (standard) {
        l.Add(21, 1, 6, Colon(DiskText(459, true)), Field("MinTeachPos"));
        l.Add(22, 1, 6, Colon(DiskText(460, true)), Field("PrepositionOffset"));
    }
    l.Add(23, 1, 6, Colon(DiskText(451, true)), Field("ToleranceOffset"));

    // The two fieldbus sections, whatever fieldbus is chosen.
    if (standard) {
        l.Add(24, 2, 4, Colon(DiskText(273, true)));
        l.Add(25, 1, 6, Colon(DiskText(95, true)), Field("ProfibusAddr"));
        // Bit 0 decides here, while the DeviceNet line with the same two texts looks at bit 1:
        // options of 1 select text 279 for Profibus but 278 for DeviceNet.
        l.Add(26, 1, 6, Colon(DiskText(274, true)),
              Q(p.ProfibusOptions & 1 ? DiskText(279, true) : DiskText(278, true)));
        l.Add(27, 1, 6, Caption(dlg(&D::RBG_GS_PB_EnableNegVals)), SelectedItem(dlg(&D::RBG_GS_PB_EnableNegVals)));
        l.Add(28, 1, 6, Caption(dlg(&D::RBG_GS_PB_ValRange)), SelectedItem(dlg(&D::RBG_GS_PB_ValRange)));
        l.Add(29, 1, 6, Colon(DiskText(399, true)), SelectedItem(dlg(&D::CB_PB_Protocol)));
        l.Add(30, 2, 4, Colon(DiskText(353, true)));
        l.Add(31, 1, 6, Colon(DiskText(354, true)), Field("MacId"));
        l.Add(32, 1, 6, Colon(DiskText(274, true)),
              Q(p.DeviceNetOptions & 2 ? DiskText(279, true) : DiskText(278, true)));
        l.Add(33, 1, 6, Colon(DiskText(399, true)), SelectedItem(dlg(&D::RBG_GS_DN_Protocol)));
        l.Add(34, 1, 6, Colon(DiskText(355, true)), ShownText(dlg(&D::CB_GS_DN_Baudrate)));
    }

    // Outputs.
    l.Add(35, 2, 4, Colon(DiskText(77, true)));
    l.Add(36, 1, 6, Caption(dlg(&D::RBG_GS_Out1)), Field("Out1Polarity"));
    l.Add(37, 1, 6, Caption(dlg(&D::RBG_GS_Out2)), Field("Out2Polarity"));
    l.Add(38, 1, 6, Caption(dlg(&D::RBG_GS_Out3)), Field("Out3Polarity"));
    if (standard) l.Add(39, 1, 6, Caption(dlg(&D::RBG_GS_Out4)), Field("Out4Polarity"));
    l.Add(40, 1, 6, Colon(DiskText(54, true)), Field("SignalMode"));
    // The timed output state carries its output time.
    QString outputState = Field("OutPulseTime");
    // The dialog is tested first because the radio group is used directly here and not through
    // dlg.
    if (d && d->RBG_GS_OutPulseTime->itemIndex() == 2) outputState += QStringLiteral("  ") + Field("OutputsTime");
    l.Add(41, 1, 6, Colon(DiskText(108, true)), outputState);
    // The one entry that the small model has and the standard model lacks.
    if (!standard) l.Add(42, 1, 6, Caption(dlg(&D::RBG_TS_AlarmOut)), SelectedItem(dlg(&D::RBG_TS_AlarmOut)));

    // Inputs.
    l.Add(43, 2, 4, Colon(DiskText(294, true)));
    l.Add(44, 1, 6, Colon(DiskText(295, true)), Field("InFunc1"));
    l.Add(45, 1, 6, Colon(DiskText(296, true)), Field("InFunc3"));

    // The defaults of new functions.
    if (standard) {
        l.Add(46, 2, 4, Colon(DiskText(84, true)));
        l.Add(47, 1, 6, Colon(DiskText(52, true)), Field("DefaultMode"));
        l.Add(48, 1, 6, Colon(DiskText(53, true)), Field("DefaultBackMode"));
        l.Add(49, 1, 6, Colon(DiskText(73, true)), Field("DefaultBackAngle"));
        l.Add(50, 1, 6, Colon(DiskText(57, true)), Field("DefaultAngle"));
        l.Add(51, 1, 6, Colon(DiskText(58, true)), Field("DefaultTolerance"));
        l.Add(52, 1, 6, Colon(DiskText(59, true)), Field("DefaultIntensity"));
        l.Add(53, 2, 6, Colon(DiskText(62, true)), Field("DefaultOut1Funktion"));
        l.Add(54, 1, 6, Colon(DiskText(63, true)), Field("DefaultOut2Funktion"));
        l.Add(55, 1, 6, Colon(DiskText(64, true)), Field("DefaultOut3Funktion"));
        l.Add(56, 1, 6, Colon(DiskText(65, true)), Field("DefaultOut4Funktion"));
        l.Add(57, 2, 6, Q(DiskText(319, false)), Field("DefaultAreaRel"));
        l.Add(58, 1, 6, Colon(DiskText(66, true)), Field("DefaultArea1a"));
        l.Add(59, 1, 6, Colon(DiskText(67, true)), Field("DefaultArea1b"));
        l.Add(60, 1, 6, Colon(DiskText(68, true)), Field("DefaultArea2a"));
        l.Add(61, 1, 6, Colon(DiskText(69, true)), Field("DefaultArea2b"));
    }

    // The setup values and the custom settings stand on a page of their own.
    l.lines.push_back({0, 0, 0, QString(), QString(), false});
    if (standard) {
        l.Add(62, 2, 4, Colon(DiskText(201, true)));
        l.Add(63, 1, 6, Colon(DiskText(198, false)), Field("VertDistance"));
        l.Add(64, 1, 6, Colon(DiskText(199, false)), Field("RefAngle90"));
        l.Add(65, 1, 6, Colon(DiskText(200, false)), Field("RefToolLength"));
    }
    l.Add(66, 2, 4, Colon(DiskText(457, true)));
    const char* dipLabels[4] = {"L_DIP_Tolerance_1", "L_DIP_Tolerance_2", "L_DIP_Tolerance_3", "L_DIP_Tolerance_4"};
    const char* dipFields[4] = {"DipTolerance1", "DipTolerance2", "DipTolerance3", "DipTolerance4"};
    for (int i = 0; i < 4; ++i)
        l.Add(67 + i, 1, 6, Caption(d ? d->findChild<QLabel*>(QLatin1String(dipLabels[i])) : nullptr),
              Field(dipFields[i]));
    l.Add(71, 1, 6, Caption(dlg(&D::RBG_CS_RelaySwitch)), Field("RelaySwitch"));
    // The vector is a member of a local object, which a plain return would copy; the move hands
    // its contents over.
    return std::move(l.lines);
}

std::vector<TReportLine> BuildHeadingLines()
{
    // The two versions are read from the device. With any other source a text followed by 19
    // dashes takes their place.
    const bool device = CurrentDataPath.SourceKind == SOURCE_DEVICE;
    const QString noVersion = Q(DiskText(318, false)) + QString(19, u'-');
    std::vector<TReportLine> rows;
    rows.push_back({-1, 1, 4, Colon(DiskText(212, false)), Q(GetDataSourceSuffix()), true});
    rows.push_back(
        {-1, 1, 4, Q(DiskText(317, false)), Q(FamilyFlag10 == 0 ? DiskText(189, false) : DiskText(190, false)), true});
    rows.push_back(
        {-1, 1, 4, Colon(DiskText(92, false)), device ? Q(FormatVersion(DeviceFirmwareVersion)) : noVersion, true});
    rows.push_back(
        {-1, 1, 4, Colon(DiskText(300, false)), device ? Q(FormatVersion(DeviceLoaderVersion)) : noVersion, true});
    return rows;
}

// Places the value column for all lines together, so that the values line up. With u.w 10 the
// minimum is 340; a label 350 wide at column 6 needs 60 + 350 + 10 = 420 and moves the column
// there.
void SetValueColumn(TPrintTarget& t, TPrintUnits& u, const std::vector<TReportLine>& lines)
{
    const int least = kValueColumn * u.w;
    int needed = least;
    for (const TReportLine& line : lines)
        if (line.HasValue) needed = std::max(needed, line.Column * u.w + t.TextWidth(line.Label) + u.w);
    // The column goes no further than half the page, unless the minimum is already beyond that. On
    // a page 1000 wide a label needing 670 gets 500, and DrawLine wraps it.
    u.valueX = std::min(needed, std::max(least, u.pageWidth / 2));
}

namespace {

// Draws one line at y (label lines first, the value from the label's last line on); y is left
// at the top of its last line.
void DrawLine(TPrintTarget& t, TPrintUnits& u, const TReportLine& line)
{
    const int labelX = line.Column * u.w;
    // A label with a value ends one character before the value column: at column 6, with u.w 10
    // and the column at 340, it has 270 to itself.
    const QStringList label = WrapToWidth(t, line.Label, (line.HasValue ? u.valueX - u.w : u.pageWidth) - labelX);
    const QStringList value = line.HasValue ? WrapToWidth(t, line.Value, u.pageWidth - u.valueX) : QStringList();
    // The value starts beside the label's last row. Two label rows and three value rows give
    // valueRow 1 and four rows in all.
    const int valueRow = int(label.size()) - 1;
    const int rows = std::max(int(label.size()), valueRow + int(value.size()));
    // A line that would run over the bottom of the printable area goes to a new page.
    if (u.y + rows * u.h >= u.pageHeight && u.y > 4 * u.h) {
        // The whole entry moves, so label and value stay on the same page. An entry already at the
        // top, four line heights down, is not moved again, or one too tall for a page would leave
        // an empty page before it.
        t.NewPage();
        u.y = 4 * u.h;
    }
    for (int i = 0; i < label.size(); ++i) t.TextOut(labelX, u.y + i * u.h, label[i]);
    for (int i = 0; i < value.size(); ++i) t.TextOut(u.valueX, u.y + (valueRow + i) * u.h, value[i]);
    // Stops on the last row and not below it, because the step of the next line does the moving: a
    // step of 1 lands directly underneath.
    u.y += (rows - 1) * u.h;
}

}  // namespace

void PrintHeadingBlock(TPrintTarget& t, TPrintUnits& u)
{
    u.y = 4 * u.h;
    t.TextOut(4 * u.w, u.y, QStringLiteral("QZ Talvo9 Configuration"));
    // The date's caption stands at 64 character widths, the date at 74: a longer caption moves
    // the date right, a date that would pass the page's edge moves both left.
    const QString dateLabel = Colon(DiskText(211, false));
    const QString date = QLocale().toString(PrintServices.Now(), QLocale::ShortFormat);
    // With u.w 10 the caption starts at 640. A caption 80 wide leaves the date at 740; one 150
    // wide pushes it to 800.
    int dateX = std::max(74 * u.w, 64 * u.w + t.TextWidth(dateLabel) + u.w);
    // On a page 800 wide a date 120 wide is pulled back to 680, and the caption then moves to 590
    // to stay in front of it. A page width of 0 sets no limit, as it would put the date left of
    // the page.
    if (u.pageWidth > 0) dateX = std::min(dateX, u.pageWidth - t.TextWidth(date));
    t.TextOut(std::min(64 * u.w, dateX - u.w - t.TextWidth(dateLabel)), u.y, dateLabel);
    t.TextOut(dateX, u.y, date);
    for (const TReportLine& row : BuildHeadingLines()) {
        u.y += row.Step * u.h;
        DrawLine(t, u, row);
    }
    // Leaves one blank row. The first report line has a step of 0 and is drawn exactly here.
    u.y += 2 * u.h;
}

void PrintReportLines(TPrintTarget& t, TPrintUnits& u, const std::vector<TReportLine>& lines)
{
    for (const TReportLine& line : lines) {
        // Number 0 is the page break that BuildReportLines puts in; its other fields are ignored.
        // The heading after it has a step of 2 and so stands six line heights down.
        if (line.Number == 0) {
            t.NewPage();
            u.y = 4 * u.h;
            continue;
        }
        u.y += line.Step * u.h;
        DrawLine(t, u, line);
    }
    // Moves below the last row, so that whatever is drawn next does not write over it.
    u.y += u.h;
}
