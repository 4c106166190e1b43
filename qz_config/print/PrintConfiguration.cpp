#include "print/PrintConfiguration.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QThread>
#include <cmath>

#include "editors/UDlg_Program.h"
#include "print/ConfigurationReport.h"
#include "print/FunctionTable.h"
#include "print/PrintTarget.h"
#include "texts/ErrorInfo.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/UDlg_StatusBox.h"
#include "transfer/Transfer.h"

TPrintServices PrintServices{
    [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); },
    [] { return QDateTime::currentDateTime(); },
};

namespace {

// While the status box is shown: the long-operation flag set; on every way out, the box hidden
// and the flag cleared, so that the settings dialog re-initialises again when next activated.
class TPrintingShown {
public:
    TPrintingShown()
    {
        LongOperationActive = 1;
        ShowStatusBox(DiskText(116, true), DiskText(117, true));
    }
    ~TPrintingShown()
    {
        HideStatusBox();
        LongOperationActive = 0;
    }
    TPrintingShown(const TPrintingShown&) = delete;
    TPrintingShown& operator=(const TPrintingShown&) = delete;
};

// The typewriter face with Courier New's measures, or nothing.
QString CourierNewFace()
{
    // Courier New under its own name, else a face made to its measures.
    for (const char* family : {"Courier New", "Liberation Mono", "Cousine"}) {
        const QString name = QString::fromLatin1(family);
        if (QFontDatabase::hasFamily(name) && HasCourierNewMetrics(QFont(name))) return name;
    }
    return QString();
}

}  // namespace

// Drawn without ligatures, so that every character keeps the one width that lines the columns
// up.
QFont PrintFont()
{
    QFont font(QStringLiteral("Courier new"));
    const QString face = CourierNewFace();
    if (!face.isEmpty()) font.setFamilies({QStringLiteral("Courier new"), face});
    font.setStyleHint(QFont::TypeWriter, QFont::PreferNoShaping);
    font.setFixedPitch(true);
    font.setPointSize(10);
    return font;
}

namespace {

void ShowPrintFailure(const TPrintFailure& failure)
{
    switch (failure.Code) {
    case 200: ShowErrorEx(200, KIND_ERROR, ERR_HOST, 0, 0, 0); break;
    case 201: ShowErrorEx(201, KIND_ERROR, ERR_HOST, 0, 0, 0); break;
    default: ShowErrorEx(202, KIND_ERROR, ERR_HOST, 0, 0, 0); break;
    }
}

}  // namespace

bool HasCourierNewMetrics(const QFont& font)
{
    // Measured large and unhinted, so that the ratios are the face's own: Courier New's
    // characters advance 1229/2048 of the em, and its lines are (1705 + 615)/2048 of it high.
    QFont large(font);
    large.setPixelSize(2048);
    large.setHintingPreference(QFont::PreferNoHinting);
    large.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF m(large);
    return std::abs(m.horizontalAdvance(QStringLiteral("1")) - 1229) <= 4 && std::abs(m.height() - 2320) <= 8;
}

void ShowNoPrinter() { GetPrompts().MessageBox(MsgKind::Error, u"", StatText(40), MsgButtons::Ok); }

void PrintConfiguration(QPrinter& printer)
{
    TQtPrintTarget target(printer);
    PrintConfiguration(target);
}

void PrintConfiguration(TPrintTarget& t)
{
    // The yes/no texts follow the language of this print-out.
    YesNoTexts[0] = QString::fromStdU16String(DiskText(100, false));
    YesNoTexts[1] = QString::fromStdU16String(DiskText(101, false));

    if (!t.HasSelectedPrinter()) {
        ShowNoPrinter();
        return;
    }
    t.SetOrientation(QPageLayout::Portrait);
    TPrintingShown shown;
    t.SetJobTitle(QStringLiteral("My Print Job"));

    // Document 1: the configuration report.
    const QFont font = PrintFont();
    TPrintUnits u;
    u.pageHeight = t.PageHeight();
    u.pageWidth = t.PageWidth();
    t.SetFont(font);
    u.h = t.TextHeight(QStringLiteral("Something"));
    u.w = t.TextWidth(QStringLiteral("1"));
    const std::vector<TReportLine> lines = BuildReportLines();
    std::vector<TReportLine> all = BuildHeadingLines();
    all.insert(all.end(), lines.begin(), lines.end());
    SetValueColumn(t, u, all);
    t.BeginDoc();
    PrintHeadingBlock(t, u);
    PrintReportLines(t, u, lines);
    t.EndDoc();

    // Document 2: the function table.
    PrintFunctionTable(t, font);
    t.Finish();

    // The status box stays a while; it is drawn now, as the thread sleeps.
    if (Dlg_StatusBox) Dlg_StatusBox->repaint();
    PrintServices.Sleep(5000);
}

void InstallPrintOut()
{
    ProgramDialogServices.PrintConfiguration = [](QPrinter& printer) {
        try {
            PrintConfiguration(printer);
        } catch (const TPrintFailure& failure) {
            ShowPrintFailure(failure);
        }
    };
}

void RemovePrintOut() { ProgramDialogServices.PrintConfiguration = nullptr; }
