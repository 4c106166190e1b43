#pragma once
// Sizes a form that is built at fixed positions to the texts it shows in Qt's fonts.
//
// The forms place their controls at the positions and in the order of their design, with the
// design's sizes. A Qt font is wider and taller than the one those sizes were made for, and the
// German, Italian and Spanish texts are longer than the English ones, so after the texts are set
// the form calls FitFormToTexts, which
//   - grows every control that shows text to its size hint (labels, buttons, check boxes, radio
//     groups with their items, group boxes, captioned panels; edit fields and lists in height),
//     and every container (group box, panel, tab page) to hold its controls;
//   - keeps the order: a control that lay right of (below) another in the design stays right
//     of (below) it, moved on as far as the other grew; controls that overlapped in the design
//     (a cover panel over a grid) keep overlapping;
//   - keeps controls that the design anchored at the right or bottom edge of their container
//     there (a Close button, a status bar), and stretches those that spanned it;
//   - makes the tab rows of a page control whole (no scroll buttons, no elided captions);
//   - grows the form itself (a fixed-size form stays fixed, at its new size; a resizable form
//     gets the size its texts need as its minimum size and keeps a larger size it has).
// Each run starts again from the design geometry (remembered at the first run), so a form can
// run it again after its texts or the visibility of its pages changed. Hidden controls take
// part, so that showing them later needs no new run. Controls placed by a Qt layout are left
// to that layout. A combo box grows to its longest item, a value label to the longest value it
// declared, a grid to the rows it declared, and a field moves right until the text of the label
// that names it keeps kLabelGap to it.
#include <QStringList>

class QComboBox;
class QPushButton;
class QTableView;
class QWidget;

// The least room between a label's text and the field it names.
constexpr int kLabelGap = 6;

// The width a combo box needs to show its current text and its longest item whole.
int ComboTextWidth(const QComboBox* box);

// A label or panel that shows a value declares the texts it can show (the longest texts of the
// tables it is filled from) with DeclareValues; fitting makes it wide enough for the longest,
// and the layout check holds it to that. ValuesWidth is that width (0 when none are declared).
void DeclareValues(QWidget* w, const QStringList& values);
QStringList DeclaredValues(const QWidget* w);
int ValuesWidth(const QWidget* w);

// A grid declares how many rows (the heading row included) it shows at once with
// DeclareVisibleRows; fitting makes it high enough, and the layout check holds it to that.
// RowsHeight is that height (0 when none is declared).
void DeclareVisibleRows(QTableView* grid, int rows);
int RowsHeight(const QTableView* grid);

void FitFormToTexts(QWidget* form);

// Makes a dialog with a dialog border: fixed at the size its contents need (its layout's, or
// the size it has), a title with a close box and no minimise or maximise buttons.
void MakeFixedDialog(QWidget* dialog);

// A button that the design makes narrower than the style's least button width (a one-letter
// "R", a short "Teach" beside a field): its size hint becomes its caption with the style's
// margins, so that fitting keeps the design's width wherever the caption fits in it.
void MakeCompactButton(QPushButton* button);
