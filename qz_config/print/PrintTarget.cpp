#include "print/PrintTarget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

TQtPrintTarget::TQtPrintTarget(QPrinter& printer) : printer_(printer), painter_(new QPainter) {}

TQtPrintTarget::~TQtPrintTarget()
{
    // A print-out ended by a failure leaves no job running.
    if (painter_->isActive()) {
        printer_.abort();
        painter_->end();
    }
    delete painter_;
}

bool TQtPrintTarget::IntoFile() const
{
    return printer_.outputFormat() == QPrinter::PdfFormat && !printer_.outputFileName().isEmpty();
}

bool TQtPrintTarget::HasSelectedPrinter()
{
    if (IntoFile()) return true;
    if (printer_.outputFormat() != QPrinter::NativeFormat || printer_.printerName().isEmpty()) return false;
    // The list is asked anew: a printer removed since the dialog is no longer there.
    return QPrinterInfo::availablePrinterNames().contains(printer_.printerName());
}

void TQtPrintTarget::SetOrientation(QPageLayout::Orientation orientation) { printer_.setPageOrientation(orientation); }

int TQtPrintTarget::PageHeight() { return printer_.height(); }

int TQtPrintTarget::PageWidth() { return printer_.width(); }

void TQtPrintTarget::SetJobTitle(const QString& title) { printer_.setDocName(title); }

void TQtPrintTarget::SetFont(const QFont& font)
{
    font_ = font;
    if (painter_->isActive()) painter_->setFont(font_);
}

int TQtPrintTarget::TextHeight(const QString&) { return QFontMetrics(font_, &printer_).height(); }

int TQtPrintTarget::TextWidth(const QString& text) { return QFontMetrics(font_, &printer_).horizontalAdvance(text); }

void TQtPrintTarget::BeginDoc()
{
    if (fileOpen_) {
        // The next document of the file begins on a page of its own, in its own orientation.
        if (!printer_.newPage()) throw TPrintFailure(201, "the printer could not begin a new page");
    } else if (!painter_->begin(&printer_)) {
        throw TPrintFailure(200, "the print job could not be started");
    }
    fileOpen_ = false;
    painter_->setFont(font_);
}

void TQtPrintTarget::TextOut(int x, int y, const QString& text)
{
    if (!painter_->isActive()) throw TPrintFailure(202, "no print job is open");
    // The point is the text's top-left corner; Qt places text by its baseline.
    painter_->drawText(x, y + QFontMetrics(font_, &printer_).ascent(), text);
}

void TQtPrintTarget::NewPage()
{
    if (!printer_.newPage()) throw TPrintFailure(201, "the printer could not begin a new page");
}

void TQtPrintTarget::EndDoc()
{
    if (IntoFile()) {
        fileOpen_ = true;
        return;
    }
    if (!painter_->end()) throw TPrintFailure(202, "the print job could not be completed");
}

void TQtPrintTarget::Finish()
{
    if (!fileOpen_) return;
    fileOpen_ = false;
    if (!painter_->end()) throw TPrintFailure(202, "the print job could not be completed");
}

namespace {

// The longest start of `word` (at least one character) that fits `width`.
qsizetype FittingStart(TPrintTarget& t, const QString& word, int width)
{
    qsizetype fits = 0;
    for (qsizetype n = 1; n <= word.size(); ++n) {
        if (n < word.size() && word.at(n - 1).isHighSurrogate()) continue;
        if (t.TextWidth(word.left(n)) > width) break;
        fits = n;
    }
    if (fits == 0) fits = word.size() > 1 && word.at(0).isHighSurrogate() ? 2 : 1;
    return fits;
}

}  // namespace

QStringList WrapToWidth(TPrintTarget& t, const QString& text, int width)
{
    if (t.TextWidth(text) <= width || width <= 0) return {text};
    QStringList lines;
    QString line;
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + u' ' + word;
        if (t.TextWidth(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.isEmpty()) lines << line;
        // A word wider than the whole line is broken where it reaches the line's end.
        while (t.TextWidth(word) > width) {
            const qsizetype n = FittingStart(t, word, width);
            if (n >= word.size()) break;
            lines << word.left(n);
            word = word.mid(n);
        }
        line = word;
    }
    if (!line.isEmpty() || lines.isEmpty()) lines << line;
    return lines;
}
