#pragma once
// TRoundLed: a round 15 x 15 pixel indicator lamp, dark, lit in one of four
// colours, or blinking by itself at a settable rate.

#include "Colors.h"
#include "ControlsExport.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>

class QTimer;

using TActualColors = std::array<TColor, 4>;

class P_TRW_TEST_XE_EXPORT TRoundLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool AutoSelectColor READ AutoSelectColor WRITE SetAutoSelectColor)
    Q_PROPERTY(TLedOnColors LedOnColor READ LedOnColor WRITE SetLedOnColor)
    Q_PROPERTY(TLedOffColors LedOffColor READ LedOffColor WRITE SetLedOffColor)
    Q_PROPERTY(int BlinkRate READ BlinkRate WRITE SetBlinkRate)
    Q_PROPERTY(TLedStatus LedStatus READ LedStatus WRITE SetLedStatus)

public:
    enum TLedStatus : std::uint8_t { lsOff = 0, lsOn = 1, lsBlink = 2 };
    Q_ENUM(TLedStatus)
    enum TLedOnColors : std::uint8_t { lcRed = 0, lcYellow = 1, lcGreen = 2, lcLightGray = 3 };
    Q_ENUM(TLedOnColors)
    enum TLedOffColors : std::uint8_t { lcGray = 0 };
    Q_ENUM(TLedOffColors)

    explicit TRoundLed(QWidget* parent = nullptr);
    ~TRoundLed() override;

    bool AutoSelectColor() const { return FAutoSelectColor; }
    void SetAutoSelectColor(bool Value) { FAutoSelectColor = Value; }
    TLedOnColors LedOnColor() const { return FLedOnColor; }
    void SetLedOnColor(TLedOnColors Value);
    TLedOffColors LedOffColor() const { return FLedOffColor; }
    void SetLedOffColor(TLedOffColors Value);
    // Blink half-period in milliseconds (0 to 65535; 0 stops the blinking).
    int BlinkRate() const { return FBlinkRate; }
    void SetBlinkRate(int Value);
    TLedStatus LedStatus() const { return FLedStatus; }
    void SetLedStatus(TLedStatus Value);

    // Whether the lamp is drawn lit now.
    bool LedIsOn() const { return FLedIsOn; }
    // The blink timer; it exists only while the status is lsBlink.
    QTimer* LedTimer() const { return FLedTimer; }
    // One blink step: the timer's event.
    void BlinkTimeLimit();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap FLedPiccyOff;
    std::array<QPixmap, 4> FLedPiccyOn;
    QTimer* FLedTimer = nullptr;
    bool FLedIsOn = false;
    QRect FLedRect;
    bool FAutoSelectColor = true;
    TLedOnColors FLedOnColor = lcRed;
    TLedOffColors FLedOffColor = lcGray;
    std::uint16_t FBlinkRate = 1000;
    TLedStatus FLedStatus = lsOff;
};

using TLedStatus = TRoundLed::TLedStatus;
using TLedOnColors = TRoundLed::TLedOnColors;
using TLedOffColors = TRoundLed::TLedOffColors;
inline constexpr TLedStatus lsOff = TRoundLed::lsOff;
inline constexpr TLedStatus lsOn = TRoundLed::lsOn;
inline constexpr TLedStatus lsBlink = TRoundLed::lsBlink;
inline constexpr TLedOnColors lcRed = TRoundLed::lcRed;
inline constexpr TLedOnColors lcYellow = TRoundLed::lcYellow;
inline constexpr TLedOnColors lcGreen = TRoundLed::lcGreen;
inline constexpr TLedOnColors lcLightGray = TRoundLed::lcLightGray;
inline constexpr TLedOffColors lcGray = TRoundLed::lcGray;

// The platform colour of each lamp colour.
P_TRW_TEST_XE_EXPORT extern const TActualColors ActualOnColors;
P_TRW_TEST_XE_EXPORT extern const TActualColors ActualOffColors;

// Registers TRoundLed with the form designer's palette.
namespace Roundled {
P_TRW_TEST_XE_EXPORT void Register();
}
