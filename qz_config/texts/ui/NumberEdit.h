#pragma once
// A numeric edit field as the forms place it: named, in integer (0 decimals) or float style,
// with an enforced range, the value 0 and its place on the form.
class QWidget;
class TExtendEdit;

TExtendEdit* NumberEdit(QWidget* parent, const char* name, int x, int y, int decimals, double min, double max, int w);
