// The settings dialog's commands on the configuration as a whole: Print, Save and Save As, with
// the question before a device save that changes the scanner type.
#include <QPrinter>
#include <QPushButton>

#include "config/ConfigImage.h"
#include "editors/UDlg_Program.h"
#include "texts/Prompts.h"

void TDlg_Program::BN_PrintClick()
{
    // Print never pretends: without the print-out there is nothing to print.
    if (!ProgramDialogServices.PrintConfiguration) return;
    // The print-out sees the settings as the dialog shows them; CurrentImage and SavedImage
    // stay as they are.
    PrintImage = CurrentImage;
    CopyFormToImage(this, &PrintImage);
    QPrinter printer(QPrinter::HighResolution);
    if (!GetPrompts().ChoosePrinter(printer)) return;
    ProgramDialogServices.PrintConfiguration(printer);
}
