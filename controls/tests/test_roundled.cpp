// The round lamp: its pictures, fixed size, states and blinking.

#include "RoundLed.h"

#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Pixel 7 is the middle of 0 to 14, so this reads the heart of the picture as it is really
// painted.
QColor Centre(TRoundLed& led) { return led.grab().toImage().pixelColor(7, 7); }

// Lies outside the disc, whose top row is 7 pixels wide and starts at x = 4, so it shows the
// ground colour.
QColor Corner(TRoundLed& led) { return led.grab().toImage().pixelColor(0, 0); }

TEST(RoundLed, StartsDarkAtFifteenPixels)
{
    TRoundLed led;
    EXPECT_EQ(led.size(), QSize(15, 15));
    EXPECT_EQ(led.LedStatus(), lsOff);
    EXPECT_EQ(led.LedOnColor(), lcRed);
    EXPECT_EQ(led.LedOffColor(), lcGray);
    EXPECT_EQ(led.BlinkRate(), 1000);
    EXPECT_TRUE(led.AutoSelectColor());
    EXPECT_FALSE(led.LedIsOn());
    EXPECT_EQ(led.LedTimer(), nullptr);
    // Neither resize nor setGeometry may change the size, whether the request is larger or, as
    // with the height of 8 below, smaller.
    led.resize(30, 30);
    EXPECT_EQ(led.size(), QSize(15, 15));
    led.setGeometry(0, 0, 30, 8);
    EXPECT_EQ(led.size(), QSize(15, 15));
}

TEST(RoundLed, PicturesFollowStatusAndColour)
{
    TRoundLed led;
    const QColor dark = Centre(led);
    // Equal red, green and blue mean a pure grey, whatever its brightness.
    EXPECT_EQ(dark.red(), dark.green());
    EXPECT_EQ(dark.green(), dark.blue());
    EXPECT_EQ(Corner(led), QColor(198, 198, 198));

    led.SetLedStatus(lsOn);
    EXPECT_TRUE(led.LedIsOn());
    QColor c = Centre(led);
    // The margin of 40 tests the hue without fixing the exact shade.
    EXPECT_GT(c.red(), c.green() + 40) << c.name().toStdString();
    // The red picture has a ground of its own, 192 instead of 198.
    EXPECT_EQ(Corner(led), QColor(192, 192, 192));

    led.SetLedOnColor(lcYellow);
    c = Centre(led);
    EXPECT_GT(c.red(), c.blue() + 40) << c.name().toStdString();
    EXPECT_GT(c.green(), c.blue() + 40) << c.name().toStdString();

    led.SetLedOnColor(lcGreen);
    c = Centre(led);
    EXPECT_GT(c.green(), c.red() + 40) << c.name().toStdString();

    // A ring: the inside shows the ground colour, the rim is grey.
    led.SetLedOnColor(lcLightGray);
    const QImage ring = led.grab().toImage();
    EXPECT_EQ(ring.pixelColor(7, 7), QColor(198, 198, 198));
    const QColor rim = ring.pixelColor(7, 0);
    EXPECT_EQ(rim.red(), rim.blue());
    // The ring is shaded from 181 down to 140. At (7, 0) the mix is 7 / 28 = 0.25, which gives 181
    // - 41 * 0.25, rounded to 171.
    EXPECT_GE(rim.red(), 140);
    EXPECT_LE(rim.red(), 181);

    led.SetLedStatus(lsOff);
    EXPECT_EQ(Centre(led), dark);
}

TEST(RoundLed, PicturesHaveTheDiscShape)
{
    // The same widths as in the table that make_lamps draws from; a change of shape has to be made
    // in both places.
    const int widths[15] = {7, 9, 11, 13, 15, 15, 15, 15, 15, 15, 15, 13, 11, 9, 7};
    TRoundLed led;
    const QImage image = led.grab().toImage();
    const QColor ground(198, 198, 198);
    for (int y = 0; y < 15; ++y) {
        int inside = 0;
        for (int x = 0; x < 15; ++x) {
            const QColor c = image.pixelColor(x, y);
            EXPECT_NE(c, QColor(128, 128, 0)) << x << "," << y;
            // Counts whatever differs from the ground, so the test relies on no disc pixel having
            // exactly that grey.
            if (c != ground) ++inside;
        }
        EXPECT_EQ(inside, widths[y]) << "row " << y;
    }
}

TEST(RoundLed, ColourChangedWhileDarkShowsWhenLit)
{
    TRoundLed led;
    const QImage before = led.grab().toImage();
    led.SetLedOnColor(lcGreen);
    led.SetLedOffColor(lcGray);
    led.SetAutoSelectColor(false);
    // The setters above must leave the dark picture as it is; the green set there shows only once
    // the lamp is lit.
    EXPECT_EQ(led.grab().toImage(), before);
    led.SetLedStatus(lsOn);
    const QColor c = Centre(led);
    EXPECT_GT(c.green(), c.red() + 40);
}

TEST(RoundLed, BlinkInvertsOnEveryTick)
{
    TRoundLed led;
    led.SetLedStatus(lsOn);
    led.SetLedStatus(lsBlink);
    QTimer* timer = led.LedTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(led.LedIsOn());  // the first tick makes it dark
    // Fires the tick by name instead of waiting a second; the signal of QTimer is private and
    // cannot be emitted directly from here.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_FALSE(led.LedIsOn());
    // Calling the slot directly has the same effect as a tick, which the following tests make use
    // of.
    led.BlinkTimeLimit();
    EXPECT_TRUE(led.LedIsOn());

    // The same status again leaves the rhythm alone.
    led.SetLedStatus(lsBlink);
    EXPECT_EQ(led.LedTimer(), timer);
    EXPECT_TRUE(led.LedIsOn());

    // A new rate applies to the running timer.
    led.SetBlinkRate(250);
    EXPECT_EQ(timer->interval(), 250);
    EXPECT_TRUE(timer->isActive());

    led.SetLedStatus(lsOn);
    EXPECT_EQ(led.LedTimer(), nullptr);
    EXPECT_TRUE(led.LedIsOn());
}

// Blinking starts from the state the lamp is in: an unlit lamp stays dark until the first tick,
// whereas the lit one above stayed lit.
TEST(RoundLed, BlinkFromDarkLightsFirst)
{
    TRoundLed led;
    led.SetBlinkRate(400);
    EXPECT_EQ(led.LedTimer(), nullptr);  // only stored
    led.SetLedStatus(lsBlink);
    ASSERT_NE(led.LedTimer(), nullptr);
    EXPECT_EQ(led.LedTimer()->interval(), 400);
    EXPECT_FALSE(led.LedIsOn());
    led.BlinkTimeLimit();
    EXPECT_TRUE(led.LedIsOn());
    led.SetLedStatus(lsOff);
    EXPECT_EQ(led.LedTimer(), nullptr);
    EXPECT_FALSE(led.LedIsOn());
}

// A running QTimer with interval 0 would fire on every pass of the event loop. Here the timer
// exists but stays stopped until a positive rate starts it.
TEST(RoundLed, ZeroRateNeverTicks)
{
    TRoundLed led;
    led.SetBlinkRate(0);
    led.SetLedStatus(lsBlink);
    ASSERT_NE(led.LedTimer(), nullptr);
    EXPECT_FALSE(led.LedTimer()->isActive());
    led.SetBlinkRate(100);
    EXPECT_TRUE(led.LedTimer()->isActive());
}

TEST(RoundLed, ColourTables)
{
    EXPECT_EQ(ActualOnColors, (TActualColors{clRed, clYellow, clGreen, clWhite}));
    EXPECT_EQ(ActualOffColors, (TActualColors{clGray, clGray, clGray, clGray}));
}

}  // namespace
