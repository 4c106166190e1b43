#pragma once
// The settings of the configuration header that the settings dialog edits, one row each: the
// header field, the control that shows it and how the two convert. CopyImageToForm and
// CopyFormToImage walk the rows in order (the order is the order the controls are filled: some
// controls' handlers read others), IsHeaderChanged compares through them, and a print-out can
// walk them too. Settings that are not one field in one control (the scanner list, the two
// fieldbus words) have rows with their own show and take. The small model's basic panel shows
// function records, not header fields, and stays with CopyImageToForm and CopyFormToImage.
#include <QString>
#include <cstdint>
#include <string_view>

#include "config/ConfigImage.h"

class QWidget;
class TDlg_AdvancedOptions;
class TExtendEdit;
class TDlg_Program;

// How a field's value and its control's state convert.
enum class THeaderConversion {
    Hundredths,      // an edit showing value / 100
    AreaHundredths,  // likewise, in the edit's float style (the default areas)
    Whole,           // an edit showing the value itself, taken back cut to a whole number
    Index,           // a choice (radio group or list) whose position is the value
    IndexOrFirst,    // likewise, a negative value selects the first position
    Bit,             // a choice of two: bit 0 of the value
    Code,            // a choice whose position converts to and from a code (ToIndex, ToCode)
    Custom,          // Show and Take do the work
};

// When a row applies.
enum class THeaderGroup {
    Always,
    Advanced,  // its control is on the advanced options (skipped without them)
    Defaults,  // the defaults of new functions: not on the small model
    Inputs,    // shown always, taken only on the large model (the small model's own inputs
               // follow its single or cluster mode)
    Geometry,  // the setup page's geometry: shown by ShowSetupGeometry, taken always
};

struct THeaderSetting {
    const char* Name;  // the field's name, for messages and print-outs
    int32_t ConfigHeader::*Field;
    // The control: on the dialog or on the advanced options (null when they do not exist).
    QWidget* (*Control)(TDlg_Program* dialog, TDlg_AdvancedOptions* advanced);
    THeaderConversion Conversion;
    THeaderGroup Group = THeaderGroup::Always;
    int (*ToIndex)(int32_t code) = nullptr;                                    // Code
    int32_t (*ToCode)(int index) = nullptr;                                    // Code
    void (*Show)(TDlg_Program* dialog, const ConfigHeader& header) = nullptr;  // Custom
    void (*Take)(TDlg_Program* dialog, ConfigHeader& header) = nullptr;        // Custom
    // A second field that Take writes (the DeviceNet baud rate beside its options word).
    int32_t ConfigHeader::*Field2 = nullptr;
};

// The scanner label of the system status box by the scanner list's choice: the chosen head,
// the auto-detected name for the auto-detection entry, DISK_TXT 144 without a choice.
void ShowScannerLabel(TDlg_Program* dialog);

// Every row, in the order the controls are filled.
const THeaderSetting* HeaderSettings(int* count);

// Shows or takes one row (whatever its group says). A numeric field shown with a value outside
// its range keeps that value until the user types into it (KeepShownValue).
void ShowHeaderSetting(const THeaderSetting& setting, TDlg_Program* dialog, TDlg_AdvancedOptions* advanced,
                       const ConfigHeader& header);
void TakeHeaderSetting(const THeaderSetting& setting, TDlg_Program* dialog, TDlg_AdvancedOptions* advanced,
                       ConfigHeader& header);

// Whether two headers agree in the fields of a row, and the row's fields copied between them.
bool SameSettingFields(const THeaderSetting& setting, const ConfigHeader& a, const ConfigHeader& b);
void CopySettingFields(const THeaderSetting& setting, const ConfigHeader& from, ConfigHeader& to);

// A numeric field that shows a value outside its range (a device's own value) keeps it: its
// range is enforced again once the user types into it, so that neither leaving the field nor
// storing the form cuts a value into the range that the user did not edit. Inside the range,
// the range is enforced as always.
void KeepShownValue(TExtendEdit* edit);

// The row of a field by its name; null when the table has none.
const THeaderSetting* FindHeaderSetting(std::string_view name);

// What a control shows, as the print-out reads it: an edit's text, a list's text, a radio
// group's entry at its selected position; "" without a control or a selection.
QString ShownText(const QWidget* control);
// The entry of a list or a radio group at its selected position; "" without a selection.
QString SelectedItem(const QWidget* control);
// The text that a row's control shows ("" when the control or the dialog is not there).
QString HeaderSettingText(const THeaderSetting& setting, TDlg_Program* dialog, TDlg_AdvancedOptions* advanced);
