#pragma once
// The three-tool setup wizard: three tools of different, known length and their taught angles
// give all three values of the setup geometry.
#include <array>

#include "setup/SetupWizard.h"

class TDlg_Setup_3Tool : public TSetupWizardAllResults {
    Q_OBJECT
public:
    explicit TDlg_Setup_3Tool(QWidget* owner = nullptr);
    ~TDlg_Setup_3Tool() override;

    int CheckInputs(int flag) const override { return CheckSetup3ToolInputs(flag); }
    void Reset() override { ResetSetup3Tool(); }
    int CheckSetup3ToolInputs(int flag) const;
    void ResetSetup3Tool();

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* LabelXX;
    TExtendEdit* EB_ToolLength1;
    TExtendEdit* EB_ToolLength2;
    TExtendEdit* EB_ToolLength3;
    QPushButton* BN_SU_Teach1;
    QPushButton* BN_SU_Teach2;
    QPushButton* BN_SU_Teach3;
    TPanel* P_ObjAngle1;
    TPanel* P_ObjAngle2;
    TPanel* P_ObjAngle3;

    // The three Teach buttons share this handler: the sender picks the tool.
    void BN_SU_Teach1Click(QObject* sender);

protected:
    QList<TExtendEdit*> InputEdits() const override { return {EB_ToolLength1, EB_ToolLength2, EB_ToolLength3}; }
    void BN_CalculateClick() override;

private:
    std::array<TPanel*, 3> AnglePanels() const { return {P_ObjAngle1, P_ObjAngle2, P_ObjAngle3}; }
};
