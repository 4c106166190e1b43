#pragma once
// The printer as the print-out uses it: the check for a chosen printer, page set-up, fonts and
// their measures, text output at a point and the documents with their pages. Coordinates are
// the printer's device units, origin at the top-left corner of the printable area; a text is
// placed by its top-left corner. A failure of the printer throws TPrintFailure.
#include <QFont>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <stdexcept>

class QPainter;
class QPrinter;

// A printer failure that ends the print-out; `Code` is its ERR_HOST text number.
class TPrintFailure : public std::runtime_error {
public:
    TPrintFailure(int code, const char* what) : std::runtime_error(what), Code(code) {}
    int Code;
};

class TPrintTarget {
public:
    virtual ~TPrintTarget() = default;
    // True when a printer is chosen that the print-out can print on.
    virtual bool HasSelectedPrinter() = 0;
    virtual void SetOrientation(QPageLayout::Orientation orientation) = 0;
    // The height of the printable area of a page, in the orientation set last.
    virtual int PageHeight() = 0;
    // The width of the printable area of a page, likewise.
    virtual int PageWidth() = 0;
    virtual void SetJobTitle(const QString& title) = 0;
    virtual void SetFont(const QFont& font) = 0;
    virtual int TextHeight(const QString& text) = 0;
    virtual int TextWidth(const QString& text) = 0;
    virtual void BeginDoc() = 0;
    virtual void TextOut(int x, int y, const QString& text) = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Hands over whatever the documents left to hand over (called once, after the last one).
    virtual void Finish() = 0;
};

// The print-out on a Qt printer. A printer of the system prints each document as a job of its
// own. Output into a PDF file gets both documents in that one file, the second beginning on a
// new page: a second job would write over the file of the first.
class TQtPrintTarget : public TPrintTarget {
public:
    explicit TQtPrintTarget(QPrinter& printer);
    ~TQtPrintTarget() override;

    bool HasSelectedPrinter() override;
    void SetOrientation(QPageLayout::Orientation orientation) override;
    int PageHeight() override;
    int PageWidth() override;
    void SetJobTitle(const QString& title) override;
    void SetFont(const QFont& font) override;
    int TextHeight(const QString& text) override;
    int TextWidth(const QString& text) override;
    void BeginDoc() override;
    void TextOut(int x, int y, const QString& text) override;
    void NewPage() override;
    void EndDoc() override;
    void Finish() override;

private:
    bool IntoFile() const;

    QPrinter& printer_;
    QPainter* painter_;
    QFont font_;
    bool fileOpen_ = false;  // PDF output: the file's job stays open between the documents
};

// `text` broken into lines of at most `width` device units in the target's font: at blanks
// where it can (the blank at a break is dropped), inside a word only where the word alone is
// wider, never between the two units of a character. An empty text is one empty line; a text
// that fits, or a width of 0 or less, stays one line.
QStringList WrapToWidth(TPrintTarget& target, const QString& text, int width);
