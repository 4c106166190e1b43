#pragma once
// The one-tool setup wizard, method 2: three measured distances, one tool and its taught angle
// give all three values of the setup geometry.
#include "setup/SetupWizard.h"

class TDlg_Setup_1Tool_M2 : public TSetupWizardAllResults, public TOneToolControls {
    Q_OBJECT
public:
    explicit TDlg_Setup_1Tool_M2(QWidget* owner = nullptr);
    ~TDlg_Setup_1Tool_M2() override;

    int CheckInputs(int flag) const override { return CheckSetupM2Inputs(flag); }
    void Reset() override { ResetSetupM2(); }
    int CheckSetupM2Inputs(int flag) const;
    void ResetSetupM2();

    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    TExtendEdit* EB_Distance1;
    TExtendEdit* EB_Distance2;
    TExtendEdit* EB_Distance3;

protected:
    QList<TExtendEdit*> InputEdits() const override
    {
        return {EB_Distance1, EB_Distance2, EB_Distance3, EB_ToolLength1};
    }
    void BN_CalculateClick() override;
};
