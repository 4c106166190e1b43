#pragma once
// TExtendEdit: the single-line numeric edit field of the control library, with
// its range settings (TRangeData) and alert settings (TAlertData).
//
// The number is always the field's text, read again on every read of Value.
// While the field has the focus it shows the editing format, otherwise the
// display format; leaving the field clamps the value into its range when the
// range is enforced, and the background shows the alert colour for a value
// out of range when the alert is active.

#include "Colors.h"
#include "ControlsExport.h"

#include <QLineEdit>

#include <cstdint>

class TExtendEdit;

// The alert settings of a TExtendEdit: colour the field when its value lies
// outside the range.
class P_TRW_TEST_XE_EXPORT TAlertData {
public:
    explicit TAlertData(TExtendEdit* Control);
    virtual ~TAlertData() = default;
    TAlertData(const TAlertData&) = delete;
    TAlertData& operator=(const TAlertData&) = delete;

    // Copies the settings of `Source` without notifying the owning edit.
    virtual void Assign(const TAlertData& Source);

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    void UpdateParent();

private:
    TExtendEdit* FControl;
    bool FActive = false;
    TColor FColor = clRed;
};

// The range settings of a TExtendEdit.
class P_TRW_TEST_XE_EXPORT TRangeData {
public:
    explicit TRangeData(TExtendEdit* Control);
    virtual ~TRangeData() = default;
    TRangeData(const TRangeData&) = delete;
    TRangeData& operator=(const TRangeData&) = delete;

    // Copies the settings of `Source` without the bound rule and without
    // notifying the owning edit.
    virtual void Assign(const TRangeData& Source);

    bool Enforce() const { return FEnforce; }
    void SetEnforce(bool Value);
    double MinValue() const { return FMinValue; }
    double MaxValue() const { return FMaxValue; }
    // Index 1 writes the minimum, index 2 the maximum; a minimum above the
    // maximum is then lowered to the maximum.
    void SetValue(int Index, double Value);
    void SetMinValue(double Value) { SetValue(1, Value); }
    void SetMaxValue(double Value) { SetValue(2, Value); }
    // The field's normal background colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    void UpdateParent();

private:
    TExtendEdit* FControl;
    bool FEnforce = true;
    double FMaxValue = 100.0;
    double FMinValue = -100.0;
    TColor FColor = clWindow;
};

class P_TRW_TEST_XE_EXPORT TExtendEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool ActiveFocus READ ActiveFocus WRITE SetActiveFocus)
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
    Q_PROPERTY(int DecimalPlaces READ DecimalPlaces WRITE SetDecimalPlaces)
    Q_PROPERTY(TEditType EditStyle READ EditStyle WRITE SetEditStyle)
    Q_PROPERTY(bool AlertActive READ AlertActive WRITE SetAlertActive)
    Q_PROPERTY(bool RangeEnforce READ RangeEnforce WRITE SetRangeEnforce)
    Q_PROPERTY(double RangeMinValue READ RangeMinValue WRITE SetRangeMinValue)
    Q_PROPERTY(double RangeMaxValue READ RangeMaxValue WRITE SetRangeMaxValue)
    Q_PROPERTY(bool OORError READ OORError)
    Q_PROPERTY(double Value READ GetValue WRITE SetValue)

public:
    enum TEditType : std::uint8_t {
        esGeneral = 0,
        esInteger = 1,
        esFloat = 2,
        esCurrency = 3,
        esPercentage = 4,
    };
    Q_ENUM(TEditType)

    explicit TExtendEdit(QWidget* parent = nullptr);
    ~TExtendEdit() override;

    double GetValue() const;
    void SetValue(double Value);

    TEditType EditStyle() const { return FEditStyle; }
    void SetEditStyle(TEditType Value);
    // 0 to 9 decimals; other values are brought into that range.
    int DecimalPlaces() const { return FDecPlaces; }
    void SetDecimalPlaces(int Value);
    bool ActiveFocus() const { return FActiveFocus; }
    void SetActiveFocus(bool Value) { FActiveFocus = Value; }
    // Select the whole text when the field takes the focus and is reformatted.
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }
    bool OORError() const { return FOORError; }

    TAlertData* Alert() const { return FAlertData; }
    TRangeData* Range() const { return FRangeData; }

    // The background colour the field shows now.
    TColor Color() const { return FColor; }

    // Recomputes the out-of-range state and the background colour.
    void InvalidateDisplay();

    // Flat access to the range and alert settings (for form designers).
    bool AlertActive() const { return FAlertData->Active(); }
    void SetAlertActive(bool Value) { FAlertData->SetActive(Value); }
    bool RangeEnforce() const { return FRangeData->Enforce(); }
    void SetRangeEnforce(bool Value) { FRangeData->SetEnforce(Value); }
    double RangeMinValue() const { return FRangeData->MinValue(); }
    void SetRangeMinValue(double Value) { FRangeData->SetValue(1, Value); }
    double RangeMaxValue() const { return FRangeData->MaxValue(); }
    void SetRangeMaxValue(double Value) { FRangeData->SetValue(2, Value); }

public Q_SLOTS:
    // Clamps the value into the range when the range is enforced (not for
    // esGeneral). Changes nothing when the value lies inside.
    void CheckRange();

Q_SIGNALS:
    // The focus came into the field (after the editing format was shown).
    void entered();
    // The focus left the field (after range enforcement and the display
    // format), or the field was hidden with its window while it had the
    // focus; not raised for popups or a change of the active window.
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Change();
    void DoEnter();
    void LeaveField();
    void DoExit();
    bool EnforceRange();
    bool KeyAcceptable(QChar key, bool backspace) const;
    void DisplayControl();
    void DisplayActive();
    void DisplayInActive();
    void InvalidateValue();
    void InvalidateVisuals();
    double ConvNumeric(const QString& text) const;
    void SetBackground(TColor color);

    TEditType FEditStyle = esGeneral;
    bool FActiveFocus = true;
    int FDecPlaces = 0;
    bool FOORError = false;
    TAlertData* FAlertData;
    TRangeData* FRangeData;
    bool FAutoSelect = true;
    TColor FColor = clWindow;
    bool FInside = false;  // between a real entry and a real exit
};

using TEditType = TExtendEdit::TEditType;
inline constexpr TEditType esGeneral = TExtendEdit::esGeneral;
inline constexpr TEditType esInteger = TExtendEdit::esInteger;
inline constexpr TEditType esFloat = TExtendEdit::esFloat;
inline constexpr TEditType esCurrency = TExtendEdit::esCurrency;
inline constexpr TEditType esPercentage = TExtendEdit::esPercentage;

// Registers TExtendEdit with the form designer's palette.
namespace Textedit {
P_TRW_TEST_XE_EXPORT void Register();
}
