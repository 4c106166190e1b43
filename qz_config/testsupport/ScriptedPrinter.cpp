// The scripted print dialog's answer "print into this PDF file", for test programs that link
// the widget layer: installed when the program starts.
#include <QPrinter>
#include <QString>

#include "testsupport/ScriptedPrompts.h"

namespace {

void PrintIntoPdf(QPrinter& printer, const std::string& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
}

[[maybe_unused]] const bool installed = (ScriptedPrompts::DirectPrinterToPdf = &PrintIntoPdf, true);

}  // namespace
