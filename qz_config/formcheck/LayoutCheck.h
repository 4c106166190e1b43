#pragma once
// The layout check of a shown window: every visible control that shows text shows it whole,
// lies inside its parent and overlaps no visible sibling.
//
// What counts as showing text: labels, buttons, check boxes and radio buttons, group boxes
// (their title), tab rows (every visible tab) and the headings of grids (every column as wide
// as its heading). Edit fields and lists are checked in height only: their width is the
// design's, and a longer entry scrolls. A control with the dynamic property "overlay" set lies
// over or under its siblings by design (a cover panel, a backdrop frame) and is left out of
// the overlap check; everything else must keep apart.
//
// What a person sees besides: a combo box shows its current text and its longest item whole,
// shows some text and no accelerator mark in an item; a label or panel that declared the values
// it can show (DeclareValues, FormFit.h) is wide enough for the longest; a grid that declared its
// rows (DeclareVisibleRows) is high enough for them; a label's text keeps kLabelGap to the field
// right of it in its row; no two controls the window shows at once (buttons, check and radio
// boxes, group boxes, labels naming a field, visible tabs, menu titles) share an accelerator, nor
// two items of one menu.
#include <QString>
#include <QStringList>

class QWidget;

// The problems found in `window` (empty when it passes); each names the control (its object
// name path), the sizes and `context` (the language and variant). The window's caption is
// checked too: no accelerator marks, and never the form's object name.
QStringList CheckLayout(QWidget* window, const QString& context);

// Window captions show no accelerator marks: "&" or a bracketed key after a Japanese caption.
bool CaptionHasAccelerator(const QString& caption);
