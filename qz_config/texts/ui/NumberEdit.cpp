/*
 * Builds a number field in one call, setting style, decimals and range before the value 0; the
 * parent owns the field, whose height is fixed at 22.
 */
#include "texts/ui/NumberEdit.h"

#include "TextEdit.h"

TExtendEdit* NumberEdit(QWidget* parent, const char* name, int x, int y, int decimals, double min, double max, int w)
{
    auto* e = new TExtendEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetEditStyle(decimals == 0 ? TExtendEdit::esInteger : TExtendEdit::esFloat);
    e->SetDecimalPlaces(decimals);
    e->SetRangeEnforce(true);
    e->SetRangeMinValue(min);
    e->SetRangeMaxValue(max);
    e->SetValue(0.0);
    e->setGeometry(x, y, w, 22);
    return e;
}
