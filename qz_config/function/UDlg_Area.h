#pragma once
// TDlg_Area: the modal sub-dialog of the function editor for the warning and error windows of
// one function (limits 1a, 1b, 2a, 2b, their kind and the object angle). It never touches a
// function record: the editor copies its fields in before and back after the showing.
#include <array>
#include <cstdint>
#include <vector>

#include "function/EditorFields.h"
#include "texts/ui/CloseQueryDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class TExtendEdit;

// The dialog's values: object angle, 1a, 1b, 2a, 2b in hundredths, then the area kind (0
// absolute, 1 relative, -1 none).
using AreaValues = std::array<int32_t, 6>;

class TDlg_Area : public TCloseQueryDialog {
    Q_OBJECT
public:
    explicit TDlg_Area(QWidget* owner = nullptr);

    // Runs the activation, then shows the dialog modally.
    int ShowModal();

    QLabel* Image1;  // absolute areas of mode 4: no centre line
    QLabel* Image2;  // every other case: with the centre line
    TExtendEdit* EB_Area_2b;
    TExtendEdit* EB_Area_1b;
    TExtendEdit* EB_ObjectAngle;
    TExtendEdit* EB_Area_1a;
    TExtendEdit* EB_Area_2a;
    QLabel* L_Area_2b;
    QLabel* L_Area_1b;
    QLabel* L_ObjectAngle;
    QLabel* L_Area_1a;
    QLabel* L_Area_2a;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* L_Absolute;
    QLabel* L_Abs_2b;
    QLabel* L_Abs_1b;
    QLabel* L_Abs_1a;
    QLabel* L_Abs_2a;
    QComboBox* CB_AreaRel;
    QPushButton* BN_Close;
    QPushButton* BN_Cancel;

    void FormCreate();
    void FormActivate();
    bool FormCloseQuery(int modalResult) override;
    void CB_AreaRelChange();
    void EB_ObjectAngleExit();
    void CalcExampleValues(bool relative);
    void ShowExampleValues(double v2b, double v1b, double v1a, double v2a);
    // The five numeric fields, each with the caption that names it in a message.
    std::vector<NumericField> NumericFields() const;
};

extern TDlg_Area* Dlg_Area;

// Taken at activation: the values then (the reference of the close query and of every restore),
// the function's mode code, and whether the limits go crosswise (scan unit bit 0 without the
// linear preset).
extern AreaValues AreaSnapshot;
extern AreaValues AreaCloseValues;
extern int32_t AreaFunctionMode;
extern int32_t AreaMirrorFlag;

void GetAreaValues(const TDlg_Area* dialog, AreaValues& values);
void SetAreaValues(TDlg_Area* dialog, AreaValues values);
// Whether the limits are exchanged between the editor and the dialog: scan unit bit 0, no
// linear preset and absolute areas.
bool AreaLimitsCrosswise(int areaKind);
