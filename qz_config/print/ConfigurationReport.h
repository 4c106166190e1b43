#pragma once
// Document 1 of the print-out: the configuration report. Its heading block names the data
// source, the device variant and the program versions; its lines list the general settings as
// the settings dialog and its advanced options show them now (unsaved edits included), a few
// from PrintImage and CurrentImage, grouped in sections over two pages.
#include <QString>
#include <array>
#include <vector>

#include "print/PrintTarget.h"

// Layout units of a document: line height h, character width w (device units), the top of the
// current line y and the printable height of a page.
struct TPrintUnits {
    int h = 0;
    int w = 0;
    int y = 0;
    int pageHeight = 0;
};

// The texts for settings that are 0 or 1 (entry 0 "No", entry 1 "Yes", "&" kept): looked up
// anew at the start of every print-out, so that they follow a change of language.
extern std::array<QString, 2> YesNoTexts;

// One line of the report: a label (and a value) after a step of `Step` line heights, the
// label at `Column` character widths, the value at 34. Number 0 is the fixed page break.
struct TReportLine {
    int Number = 0;
    int Step = 0;
    int Column = 0;
    QString Label;
    QString Value;
    bool HasValue = false;
};

// The report lines for the family in force, in order, with the page break between the
// defaults of new functions and the setup values.
std::vector<TReportLine> BuildReportLines();

// Draws the heading block at y = 4h to 8h; y is 10h afterwards.
void PrintHeadingBlock(TPrintTarget& target, TPrintUnits& units);

// Draws the report lines from y. A line that would not fit whole on the page begins a new
// page first (y := 4h); the page break line always does.
void PrintReportLines(TPrintTarget& target, TPrintUnits& units, const std::vector<TReportLine>& lines);
