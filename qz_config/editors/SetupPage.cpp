// The setup page of the settings dialog: teach or edit the geometry, the test scan, and the
// small model's input setting.
#include <QLabel>
#include <QPushButton>
#include <QLocale>

#include "TextEdit.h"
#include "editors/SetupTeach.h"
#include "editors/UDlg_Program.h"
#include "config/ConfigImage.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/TStatusBar.h"
#include "setup/SetupGeometry.h"
#include "setup/SetupWizard.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TPanel.h"
#include "texts/ui/TRadioGroup.h"

#include <QComboBox>

void ShowSetupMode(TDlg_Program* d)
{
    const bool teach = d->RBG_SetUp->itemIndex() == 0;
    d->PN_SU_Teach->setVisible(teach);
    d->EB_VertDistance->setEnabled(!teach);
    d->EB_RefAngle90->setEnabled(!teach);
    d->EB_RefToolLength->setEnabled(!teach);
}

void QueueSetupTeach(int32_t code)
{
    // The intensity that the settings dialog shows, rather than the stored default.
    const int32_t intensity = Dlg_Program ? Dlg_Program->CB_DS_DefaultIntensity->currentIndex() : -1;
    QueueSetupTeachWith(code, intensity);
}

void ClearSetupWizards()
{
    if (ProgramDialogServices.ResetSetupM1) ProgramDialogServices.ResetSetupM1();
    if (ProgramDialogServices.ResetSetupM2) ProgramDialogServices.ResetSetupM2();
    if (ProgramDialogServices.ResetSetup3Tool) ProgramDialogServices.ResetSetup3Tool();
}

void ShowBasicInputSetting(int32_t in1, int32_t in3, TDlg_Program* d)
{
    d->RBG_BasicInput->setItemIndex(in1 == 4 && in3 == 4 ? 1 : 0);
    d->RBG_BasicInput->setVisible(true);
}

void TDlg_Program::ShowTestScanResult(int32_t objectAngle)
{
    // A plain number in the user's locale: its decimal separator, no thousands separators and
    // no exponent, however large the measured value.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    L_ScanObjAngle->setText(locale.toString(double(objectAngle) / 100.0, 'f', QLocale::FloatingPointShortest));
    const double length = CalcToolLength(objectAngle, EB_VertDistance->GetValue(), EB_RefAngle90->GetValue(),
                                         EB_RefToolLength->GetValue());
    L_ScanToolLength->setText(QString::asprintf("%3.2f", length));
}

void TDlg_Program::BN_SU_ActivateClick()
{
    // The wizard starts from the values on the page.
    ConfigHeader& h = CurrentImage.Header;
    h.VertDistance = DoubleToHundredths(EB_VertDistance->GetValue());
    h.RefToolLength = DoubleToHundredths(EB_RefToolLength->GetValue());
    h.RefAngle90 = DoubleToHundredths(EB_RefAngle90->GetValue());
    const int method = RBG_SU_SelectMode->itemIndex();
    TSetupWizard* wizard = method >= 0 && method < 3 ? ProgramDialogServices.SetupWizards[size_t(method)] : nullptr;
    if (wizard) {
        // While the wizard is open its status bar shows the setup angles in degrees.
        MainFlags.SetupWizardOpen = 1;
        wizard->move(pos());
        ActiveStatusBar = wizard->StatusBar1;
        L_ScanUnit->setText(ToQString(GetDiskText(204, false)));
        wizard->ShowModal();
        MainFlags.SetupWizardOpen = 0;
        ActiveStatusBar = StatusBar1;
        StatusRefreshRequest = 1;
    }
    EB_VertDistance->SetValue(HundredthsToDouble(h.VertDistance));
    EB_RefToolLength->SetValue(HundredthsToDouble(h.RefToolLength));
    EB_RefAngle90->SetValue(HundredthsToDouble(h.RefAngle90));
    BN_TestScan->setEnabled(EB_VertDistance->GetValue() != 0.0 && EB_RefAngle90->GetValue() != 0.0);
}
