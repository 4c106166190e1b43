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
// current line y, the printable height and width of a page, and the report's value column.
struct TPrintUnits {
    int h = 0;
    int w = 0;
    int y = 0;
    int pageHeight = 0;
    int pageWidth = 0;
    int valueX = 0;
};

// The texts for settings that are 0 or 1 (entry 0 "No", entry 1 "Yes", "&" kept): looked up
// anew at the start of every print-out, so that they follow a change of language.
extern std::array<QString, 2> YesNoTexts;

// One line of the report: a label (and a value) after a step of `Step` line heights, the
// label at `Column` character widths, the value in the value column. Number 0 is the fixed page
// break; the rows of the heading block under its title carry -1.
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

// The rows of the heading block under its title: data source, device variant, firmware and
// boot loader version, each a label at 4 character widths with its value.
std::vector<TReportLine> BuildHeadingLines();

// The value column of document 1 (units.valueX): at 34 character widths, or further right
// where a label of `lines` needs the room, so that one blank at least stands between every
// label and its value; never beyond half the page's width, where a longer label wraps instead.
void SetValueColumn(TPrintTarget& target, TPrintUnits& units, const std::vector<TReportLine>& lines);

// Draws the heading block from y = 4h: the title row with the date, then BuildHeadingLines;
// one empty line follows (y is 10h afterwards where no row wraps).
void PrintHeadingBlock(TPrintTarget& target, TPrintUnits& units);

// Draws the report lines from y. A label too long for the room before the value column, and a
// value too long for the room before the page's edge, wrap at blanks onto further lines; the
// value begins on the label's last line. A line that would not fit whole on the page begins a
// new page first (y := 4h); the page break line always does.
void PrintReportLines(TPrintTarget& target, TPrintUnits& units, const std::vector<TReportLine>& lines);
