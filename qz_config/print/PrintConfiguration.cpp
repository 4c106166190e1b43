#include "print/PrintConfiguration.h"

#include <QFont>
#include <QThread>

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

// The font of both documents: a fixed-pitch typewriter face (a monospaced font stands in where
// the named one is not installed), drawn without ligatures so that every character keeps the
// one width that lines the columns up.
QFont PrintFont()
{
    QFont font(QStringLiteral("Courier new"));
    font.setStyleHint(QFont::TypeWriter, QFont::PreferNoShaping);
    font.setFixedPitch(true);
    font.setPointSize(10);
    return font;
}

void ShowPrintFailure(const TPrintFailure& failure)
{
    switch (failure.Code) {
    case 200: ShowErrorEx(200, KIND_ERROR, ERR_HOST, 0, 0, 0); break;
    case 201: ShowErrorEx(201, KIND_ERROR, ERR_HOST, 0, 0, 0); break;
    default: ShowErrorEx(202, KIND_ERROR, ERR_HOST, 0, 0, 0); break;
    }
}

}  // namespace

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
    t.SetFont(font);
    u.h = t.TextHeight(QStringLiteral("Something"));
    u.w = t.TextWidth(QStringLiteral("1"));
    t.BeginDoc();
    PrintHeadingBlock(t, u);
    PrintReportLines(t, u, BuildReportLines());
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
