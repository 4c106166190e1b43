/*
 * Shows hundredths in a numeric field; a null field is ignored.
 */
#include "texts/ui/EditHundredths.h"

#include "TextEdit.h"
#include "texts/Conversions.h"

void SetEditHundredths(int32_t v, TExtendEdit* edit)
{
    if (!edit) return;
    edit->SetEditStyle(esFloat);
    edit->SetValue(HundredthsToDouble(v));
}
