#pragma once
// Localisation of forms from the language texts, and small helpers that the forms share.
//
// A control asks for a text with two dynamic properties (set in the form's constructor):
//   "tag"  (int): 20 or more makes the caption DISK_TXT text "tag" ("&" kept: it marks the
//          accelerator). For push buttons only the low 12 bits count, for the others the
//          low 16 bits as a signed number. Below 20: no text.
//   "plainCaption" (bool): the caption shows without its accelerator mark (a control that
//          repeats the caption of another control of the form).
//   "hint" (number or text): a leading decimal number n from 101 to 32867 makes the
//          control's hint (its tool tip, and the property itself) STAT_TXT text n - 100.
//
// The classes that get a caption, tested in this order (the first that fits decides):
//   1 QPushButton      setText, number tag & 0xFFF
//   2 QLabel           setText
//   3 TPanel           setText (the panel's caption)
//   4 a page of a QTabWidget   the page's tab text
//   5 QRadioButton     setText
//   6 QGroupBox        setTitle (TRadioGroup too: only its title; its items come from SetItemTexts)
//   7 QCheckBox        setText
// Any other widget (edit fields, combo boxes, grids, images, LEDs) keeps its caption, but its
// hint is translated. Objects that are no widgets (actions, timers), the form itself and other
// windows below the form (dialogs of their own) are left alone.
#include <QStringList>
#include <cstdint>

class QAbstractItemView;
class QComboBox;
class QWidget;
class TRadioGroup;

// Localises every widget below `form`, depth first in creation order.
void LocalizeForm(QWidget* form);

// Replaces item i by DISK_TXT number_i (first "&" removed) for i < count, as far as the list
// has item i and i <= 9. Items are never added or removed. A combo box's items show no
// accelerator at all: a bracketed key after a Japanese text ("自動検出(&A)") goes as well.
void SetItemTexts(QStringList& items, uint16_t count, int16_t n0, int16_t n1 = 0, int16_t n2 = 0, int16_t n3 = 0,
                  int16_t n4 = 0, int16_t n5 = 0, int16_t n6 = 0, int16_t n7 = 0, int16_t n8 = 0, int16_t n9 = 0);
void SetItemTexts(TRadioGroup* group, uint16_t count, int16_t n0, int16_t n1 = 0, int16_t n2 = 0, int16_t n3 = 0,
                  int16_t n4 = 0, int16_t n5 = 0, int16_t n6 = 0, int16_t n7 = 0, int16_t n8 = 0, int16_t n9 = 0);
void SetItemTexts(QComboBox* box, uint16_t count, int16_t n0, int16_t n1 = 0, int16_t n2 = 0, int16_t n3 = 0,
                  int16_t n4 = 0, int16_t n5 = 0, int16_t n6 = 0, int16_t n7 = 0, int16_t n8 = 0, int16_t n9 = 0);

// A text as a window caption: accelerator marks removed ("&" before a letter, "&&" becomes "&";
// a bracketed key after a Japanese caption, "言語(L)" or "言語(&L)", goes as a whole).
QString WindowCaption(const QString& text);

// Leaves no cell of the grid selected and no current cell.
void ClearGridSelection(QAbstractItemView* grid);
