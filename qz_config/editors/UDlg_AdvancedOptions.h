#pragma once
// TDlg_AdvancedOptions: the modal sub-dialog of the settings dialog with eighteen less common
// general settings. Its controls are the working store of these settings while the settings
// dialog is open; this dialog never reads or writes a configuration image itself.
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

#include "texts/Prompts.h"

class QLabel;
class QPushButton;
class TExtendEdit;
class TRadioGroup;

// The eighteen settings in their stored form: edits with two decimals as hundredths, the tool
// change time as an integer, radio groups as their item index.
using AdvancedValues = std::array<int32_t, 18>;

class TDlg_AdvancedOptions : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_AdvancedOptions(QWidget* owner = nullptr);

    // Runs the activation (enabling by device variant, snapshot) and shows the dialog modally.
    int ShowModal();

    QLabel* L_GS_CrashFreeArea;
    TExtendEdit* EB_GS_CrashFreeArea;
    TRadioGroup* RBG_GS_CrashFreeArea;
    QLabel* L_GS_ToolChangeTime;
    TExtendEdit* EB_GS_ToolChangeTime;
    QLabel* L_Position1;
    TExtendEdit* EB_GS_Position1;
    QLabel* L_Position2;
    TExtendEdit* EB_GS_Position2;
    QLabel* L_LimitPosition;
    TExtendEdit* EB_GS_LimitPosition;
    QLabel* L_GS_HomePosOffset;
    TExtendEdit* EB_GS_HomePosOffset;
    QLabel* Label1;
    TExtendEdit* EB_GS_MinTeachPos;
    QLabel* Label2;
    TExtendEdit* EB_GS_PrepositionOffset;
    QLabel* L_ToleranceOffset;
    TExtendEdit* EB_GS_ToleranceOffset;
    TRadioGroup* RBG_GS_TeachCntClear;
    TRadioGroup* RBG_ScanningMode;
    TRadioGroup* RBG_PrepositionIntensity;
    TRadioGroup* RBG_GoBackMonitoring;
    TRadioGroup* RBG_HomePosVariant;
    TRadioGroup* RBG_KoDetection;
    TRadioGroup* RBG_Rescan;
    TRadioGroup* RBG_AddTeachCycles;
    QPushButton* BN_Close;
    QPushButton* BN_Cancel;

    // Event handlers.
    void FormCreate();
    void FormActivate();
    // The scanning mode changed (by the user, by loading the configuration, by a restore).
    void RBG_ScanningModeClick();
    void BN_CloseClick();
    void BN_CancelClick();
    // The close query for a modal result; returns CanClose.
    bool FormCloseQuery(int modalResult);

    // Refills the settings dialog's function grid after the function rows were rebuilt;
    // installed by the settings dialog.
    std::function<void()> RefillFunctionGrid;

    const AdvancedValues& Snapshot() const { return AdvancedSnapshot; }
    bool ClosedByButtonMark() const { return ClosedByButton; }

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AdvancedValues AdvancedSnapshot{};
    AdvancedValues CurrentValues{};
    bool ClosedByButton = false;
    bool Activating = false;
};

// The modal results that the close query tells apart.
enum : int { ADV_RESULT_CANCEL = QDialog::Rejected, ADV_RESULT_OK = QDialog::Accepted };

void GetAdvancedValues(const TDlg_AdvancedOptions* dialog, AdvancedValues& values);
void SetAdvancedValues(TDlg_AdvancedOptions* dialog, AdvancedValues values);

extern TDlg_AdvancedOptions* Dlg_AdvancedOptions;
