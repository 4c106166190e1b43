/*
 * Draws a lamp from pictures loaded once in the constructor and blinks it with a timer it owns.
 * The setters store a value and request a repaint where the look may change; painting only picks
 * the lit or the dark picture by FLedIsOn. SetLedStatus creates and deletes the timer, whose ticks
 * invert FLedIsOn, so a null timer pointer means the lamp isn't blinking.
 */
#include "RoundLed.h"

#include "Registration.h"

#include <QBitmap>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

// Indexed by TLedOnColors, so the order must follow that enum: entry 3, lcLightGray, is clWhite.
const TActualColors ActualOnColors = {clRed, clYellow, clGreen, clWhite};
const TActualColors ActualOffColors = {clGray, clGray, clGray, clGray};

namespace {

constexpr int kLampSize = 15;

// Loads one lamp picture of the library's resources; pixels of the
// transparent colour (olive) let the background show through.
QPixmap LoadPicture(const char* name)
{
    QPixmap picture(QStringLiteral(":/P_TRW_TEST_XE/%1.png").arg(QLatin1String(name)));
    // A missing picture becomes a plain grey square, so the lamp still has a size; it holds no
    // olive and stays opaque.
    if (picture.isNull()) {
        picture = QPixmap(kLampSize, kLampSize);
        picture.fill(QColor(198, 198, 198));
    }
    const QBitmap mask = picture.createMaskFromColor(QColor(128, 128, 0), Qt::MaskInColor);
    picture.setMask(mask);
    return picture;
}

}  // namespace

TRoundLed::TRoundLed(QWidget* parent) : QWidget(parent)
{
    FLedPiccyOff = LoadPicture("GRAYBIG");
    FLedPiccyOn[lcRed] = LoadPicture("REDBIG");
    FLedPiccyOn[lcYellow] = LoadPicture("YELLOWBIG");
    FLedPiccyOn[lcGreen] = LoadPicture("GREENBIG");
    FLedPiccyOn[lcLightGray] = LoadPicture("LIGHTGRAYBIG");
    // The dark picture sets the size for all; a larger lit picture would be cropped to this
    // rectangle when painted.
    FLedRect = QRect(0, 0, FLedPiccyOff.width(), FLedPiccyOff.height());
    // The lamp keeps the size of its picture whatever a form gives it.
    setFixedSize(FLedRect.size());
}

TRoundLed::~TRoundLed()
{
    // The timer is also a child of this widget; deleting it here takes it off the child list, so
    // it isn't deleted twice.
    delete FLedTimer;
    FLedTimer = nullptr;
}

QSize TRoundLed::sizeHint() const { return FLedRect.size(); }

void TRoundLed::SetLedOnColor(TLedOnColors Value)
{
    FLedOnColor = Value;
    update();
}

void TRoundLed::SetLedOffColor(TLedOffColors Value)
{
    FLedOffColor = Value;
    update();
}

void TRoundLed::SetBlinkRate(int Value)
{
    // Clamping comes before the narrowing cast: 70000 becomes 65535 instead of wrapping to 4464,
    // and -5 becomes 0.
    const auto rate = static_cast<std::uint16_t>(std::clamp(Value, 0, 0xFFFF));
    if (rate == FBlinkRate) return;
    FBlinkRate = rate;
    // Outside lsBlink the rate is only stored for the next timer. A rate of 0 must stop a running
    // one, since Qt fires a zero interval continuously; the lamp then stays as it was last drawn.
    if (FLedTimer) {
        FLedTimer->setInterval(FBlinkRate);
        if (FBlinkRate == 0)
            FLedTimer->stop();
        else if (!FLedTimer->isActive())
            FLedTimer->start();
    }
}

void TRoundLed::SetLedStatus(TLedStatus Value)
{
    // Setting lsBlink again leaves the running timer and its phase alone.
    if (Value == FLedStatus) return;
    delete FLedTimer;
    FLedTimer = nullptr;
    FLedStatus = Value;
    switch (Value) {
    case lsOff: FLedIsOn = false; break;
    case lsOn: FLedIsOn = true; break;
    case lsBlink:
        // The lit state stays as it is: the first tick inverts it.
        FLedTimer = new QTimer(this);
        FLedTimer->setInterval(FBlinkRate);
        connect(FLedTimer, &QTimer::timeout, this, &TRoundLed::BlinkTimeLimit);
        // A timer without interval never ticks.
        if (FBlinkRate != 0) FLedTimer->start();
        break;
    }
    update();
}

void TRoundLed::BlinkTimeLimit()
{
    FLedIsOn = !FLedIsOn;
    update();
}

void TRoundLed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap& picture = FLedIsOn ? FLedPiccyOn[FLedOnColor] : FLedPiccyOff;
    painter.drawPixmap(FLedRect, picture, FLedRect);
}

void TRoundLed::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The nested resize raises an event with the right size, which ends the recursion.
    if (event->size() != FLedRect.size()) resize(FLedRect.size());
}

namespace Roundled {
void Register()
{
    RegisterComponents(QStringLiteral("TRW_Components"),
                       {{&TRoundLed::staticMetaObject, QStringLiteral("RoundLed.h"),
                         [](QWidget* parent) -> QWidget* { return new TRoundLed(parent); }}});
}
}  // namespace Roundled
