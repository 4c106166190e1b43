#pragma once
// The one-tool setup wizard, method 1: the vertical distance and the reference tool length are
// known; one tool and its taught angle give the reference angle.
#include "setup/SetupWizard.h"

class TDlg_Setup_1Tool_M1 : public TSetupWizard, public TOneToolControls {
    Q_OBJECT
public:
    explicit TDlg_Setup_1Tool_M1(QWidget* owner = nullptr);
    ~TDlg_Setup_1Tool_M1() override;

    int CheckInputs(int flag) const override { return CheckSetupM1Inputs(flag); }
    void Reset() override { ResetSetupM1(); }
    int CheckSetupM1Inputs(int flag) const;
    void ResetSetupM1();

    TExtendEdit* EB_VertDistance;
    TExtendEdit* EB_RefToolLength;
    TPanel* P_RefAngle90;

protected:
    void FillFromHeader() override;
    QList<TExtendEdit*> InputEdits() const override { return {EB_ToolLength1, EB_VertDistance, EB_RefToolLength}; }
    void ReadResults(int32_t& vertDistance, int32_t& refToolLength, int32_t& refAngle90) const override;
    bool ResultsComplete() const override;
    void BN_CalculateClick() override;
};
