#pragma once
// Shows a value in hundredths in a numeric edit field.
#include <cstdint>

class TExtendEdit;

// Switches the field to the float style and sets its value to v / 100; the number of
// decimals shown stays the field's own setting.
void SetEditHundredths(int32_t v, TExtendEdit* edit);
