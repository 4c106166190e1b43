#pragma once
// The print-out of the configuration being edited: document 1, the configuration report
// (portrait, fixed-pitch font at 10 points), and document 2, the function table (landscape,
// 8 points), on the printer the print dialog chose or into the PDF file it named. A status box
// stands on screen while it prints; the settings dialog does not re-initialise meanwhile.
#include <QDateTime>
#include <functional>

class QFont;
class QPrinter;
class TPrintTarget;

// What the print-out takes from its surroundings; tests replace them.
struct TPrintServices {
    // The wait at the end, while the status box stays shown (5000 ms): the GUI thread sleeps.
    std::function<void(int milliseconds)> Sleep;
    // The date and time of the heading block.
    std::function<QDateTime()> Now;
};
extern TPrintServices PrintServices;

// Prints both documents on `printer`. Without a chosen printer or output file only the
// STAT_TXT 40 box appears. A printer failure ends the print-out with TPrintFailure; the status
// box is hidden and the long-operation flag cleared on every way out.
void PrintConfiguration(QPrinter& printer);
void PrintConfiguration(TPrintTarget& target);

// The font of both documents: "Courier new" at 10 points, fixed pitch. Where that face is not
// installed, a face with its measures takes its place (so that the print-out has the same lines
// and pages on every machine), else the machine's typewriter face.
QFont PrintFont();

// True when `font` as the machine draws it has the measures of Courier New, the face the
// print-out is laid out for: the width of its characters and the height of its lines.
bool HasCourierNewMetrics(const QFont& font);

// The STAT_TXT 40 error box: no printer to print on.
void ShowNoPrinter();

// Installs the print-out as the settings dialog's print entry (failures of the printer are
// shown in an error box there), and removes it.
void InstallPrintOut();
void RemovePrintOut();
