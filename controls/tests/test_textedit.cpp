// The numeric edit field: reading typed text, display formats, the key
// filter, range data and the alert colour.

#include "TextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Two locales with opposite roles for comma and point, named outright so that the results do not
// depend on the machine's settings.
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Sets the default locale for one scope. The destructor goes back to the C locale and not to the
// previous default, so guards must not be nested.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

// One row of the reading table: the text as typed and the number it must give in that locale and
// style.
struct ParseCase {
    const char* locale;  // "de" or "en"
    TEditType style;
    const char* text;
    double value;
};

// GoogleTest finds this overload through the type's namespace and uses it to show a failing case
// in readable form.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.locale << " style " << int(c.style) << " \"" << c.text << "\"";
}

class TypedTextToValue : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TypedTextToValue, ReadsValue)
{
    const ParseCase& c = GetParam();
    // Any name other than "de" selects the English locale.
    LocaleGuard locale(QString::fromLatin1(c.locale) == QLatin1String("de") ? kGerman : kEnglish);
    TExtendEdit edit;
    // The style comes before the text, because setting a style reformats what the field already
    // holds.
    edit.SetEditStyle(c.style);
    edit.setText(QString::fromUtf8(c.text));
    EXPECT_DOUBLE_EQ(edit.GetValue(), c.value);
    // Typing never reformats the text.
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.text));
}

// The rows fix these reading rules. A minus anywhere, or both brackets in any order, makes the
// number negative, while a single bracket does not; "5-3" gives -53 and "--2" gives -2. Foreign
// characters are skipped, so " 3 x 4 " gives 34. A second decimal separator ends the number:
// "12,34,56" gives 12.34. Integers are cut towards zero, percentages are divided by 100, and the
// general style reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedTextToValue,
    ::testing::Values(
        // The comma as decimal separator.
        ParseCase{"de", esFloat, "12,5", 12.5}, ParseCase{"de", esFloat, "(12,5)", -12.5},
        ParseCase{"de", esFloat, "5-3", -53.0}, ParseCase{"de", esFloat, "12,34,56", 12.34},
        ParseCase{"de", esFloat, "", 0.0}, ParseCase{"de", esFloat, "-", 0.0}, ParseCase{"de", esFloat, ",", 0.0},
        ParseCase{"de", esFloat, "-,", 0.0}, ParseCase{"de", esFloat, ",5", 0.5}, ParseCase{"de", esFloat, "7,", 7.0},
        ParseCase{"de", esFloat, "1.234,5", 1234.5}, ParseCase{"de", esFloat, "(7", 7.0},
        ParseCase{"de", esFloat, "7)", 7.0}, ParseCase{"de", esFloat, ")7(", -7.0},
        ParseCase{"de", esFloat, " 3 x 4 ", 34.0}, ParseCase{"de", esFloat, "--2", -2.0},
        ParseCase{"de", esInteger, "12,9", 12.0}, ParseCase{"de", esInteger, "-12,9", -12.0},
        ParseCase{"de", esInteger, "1.234", 1234.0}, ParseCase{"de", esInteger, ",9", 0.0},
        ParseCase{"de", esPercentage, "25", 0.25}, ParseCase{"de", esPercentage, "25,00%", 0.25},
        ParseCase{"de", esPercentage, "(12,5 %)", -0.125}, ParseCase{"de", esCurrency, "1.234,50 €", 1234.5},
        ParseCase{"de", esCurrency, "-1.234,50 €", -1234.5}, ParseCase{"de", esGeneral, "123", 0.0},
        // The point as decimal separator: a comma is a thousands separator.
        ParseCase{"en", esFloat, "12.5", 12.5}, ParseCase{"en", esFloat, "12,5", 125.0},
        ParseCase{"en", esFloat, "(1,234.5)", -1234.5}, ParseCase{"en", esInteger, "12.9", 12.0},
        ParseCase{"en", esCurrency, "($1,234.50)", -1234.5}, ParseCase{"en", esInteger, "99999999999999999999", 1e20}));

TEST(ExtendEditFormat, FloatWithTwoDecimals)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.SetEditStyle(esFloat);
    edit.SetDecimalPlaces(2);
    edit.SetValue(27);
    EXPECT_EQ(edit.text(), "27,00");
    EXPECT_DOUBLE_EQ(edit.GetValue(), 27.0);
    // 0.125 is exact in binary, so this is a true half: it must round away from zero, where
    // rounding to even would give 0,12.
    edit.SetValue(-0.125);
    EXPECT_EQ(edit.text(), "-0,13");
    // A value that rounds to zero must lose its minus sign.
    edit.SetValue(-0.001);
    EXPECT_EQ(edit.text(), "0,00");
    // The double nearest to 2.675 lies slightly below it, so rounding the raw value would give
    // 2,67.
    edit.SetValue(2.675);  // rounded on its 15 significant digits
    EXPECT_EQ(edit.text(), "2,68");
    // The rounding carries into a new digit, and no thousands separator appears.
    edit.SetValue(999.999);
    EXPECT_EQ(edit.text(), "1000,00");
}

TEST(ExtendEditFormat, DecimalPlacesAndStyleReformat)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.setText("5");
    edit.SetEditStyle(esFloat);
    EXPECT_EQ(edit.text(), "5");
    // Changing the number of places rewrites the text at once, by reading it and formatting the
    // value again.
    edit.SetDecimalPlaces(3);
    EXPECT_EQ(edit.text(), "5,000");
    // The same style again still reformats.
    edit.setText("7,1");
    edit.SetEditStyle(esFloat);
    EXPECT_EQ(edit.text(), "7,100");
    edit.setText("7,1");
    // Setting the same number of places also reformats, just as setting the same style does.
    edit.SetDecimalPlaces(3);
    EXPECT_EQ(edit.text(), "7,100");
    edit.SetDecimalPlaces(42);  // at most 9 decimals
    EXPECT_EQ(edit.DecimalPlaces(), 9);
    EXPECT_EQ(edit.text(), "7,100000000");
}

TEST(ExtendEditFormat, PercentageShowsPerCent)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.SetEditStyle(esPercentage);
    edit.SetDecimalPlaces(2);
    // Typed text counts in per cent, so 25 means 0.25; the sign is added only when the field
    // formats the text.
    edit.setText("25");
    EXPECT_DOUBLE_EQ(edit.GetValue(), 0.25);
    edit.SetDecimalPlaces(2);
    EXPECT_EQ(edit.text(), "25,00%");
    edit.SetValue(0.25);
    EXPECT_DOUBLE_EQ(edit.GetValue(), 0.25);
    EXPECT_EQ(edit.text(), "25,00%");
    // In doubles 0.29 * 100 comes out just below 29, so the display has to round rather than cut
    // off digits.
    edit.SetValue(0.29);
    EXPECT_EQ(edit.text(), "29,00%");
}

TEST(ExtendEditFormat, IntegerTruncatesAndClampsToSixtyFourBits)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.SetEditStyle(esInteger);
    // Cut towards zero: rounding would give -13.
    edit.SetValue(-12.9);
    EXPECT_EQ(edit.text(), "-12");
    edit.SetValue(1e30);
    EXPECT_EQ(edit.text(), "9223372036854775807");
    edit.SetValue(-1e30);
    EXPECT_EQ(edit.text(), "-9223372036854775808");
    // This is 2 to the power 63, one more than the largest 64-bit integer. That largest integer
    // has no exact double, so the limit has to be tested before converting.
    edit.SetValue(9223372036854775808.0);
    EXPECT_EQ(edit.text(), "9223372036854775807");
    // NaN fails every ordinary comparison and would slip through a plain clamp; it must show as 0.
    edit.SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(edit.text(), "0");
    // More than 18 typed digits.
    edit.setText("123456789012345678901234");
    // The style does not change here; the call serves to send the typed digits through reading,
    // clamping and formatting.
    edit.SetEditStyle(esInteger);
    EXPECT_EQ(edit.text(), "9223372036854775807");
}

TEST(ExtendEditFormat, VerySmallAndLargeValuesReadBackAsWritten)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.SetEditStyle(esFloat);
    edit.SetDecimalPlaces(9);
    // The text must not use an exponent. Under the reading rules tested above, letters are skipped
    // and a minus counts anywhere, so "1e-06" would not read back as the same value.
    edit.SetValue(0.000001);
    EXPECT_EQ(edit.text(), "0,000001000");
    EXPECT_DOUBLE_EQ(edit.GetValue(), 0.000001);
    edit.SetDecimalPlaces(0);
    edit.SetValue(1e20);
    EXPECT_EQ(edit.text(), "100000000000000000000");
    EXPECT_DOUBLE_EQ(edit.GetValue(), 1e20);
    edit.SetValue(-123456789012345678.0);  // 15 significant digits shown
    EXPECT_EQ(edit.text(), "-123456789012346000");
}

TEST(ExtendEditFormat, CurrencyUsesLocaleAndReadsBack)
{
    LocaleGuard locale(kEnglish);
    TExtendEdit edit;
    edit.SetEditStyle(esCurrency);
    edit.SetDecimalPlaces(2);
    edit.SetValue(-1234.5);
    // The expected text comes from QLocale itself, so the test does not depend on whether a
    // negative amount is written with a minus or with brackets. Reading it back below has to cope
    // with either form.
    EXPECT_EQ(edit.text(), kEnglish.toCurrencyString(-1234.5, kEnglish.currencySymbol(), 2));
    EXPECT_TRUE(edit.text().contains("$"));
    EXPECT_DOUBLE_EQ(edit.GetValue(), -1234.5);
}

TEST(ExtendEditFormat, GeneralStyleLeavesTextAlone)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.Alert()->SetActive(true);
    // Bound 1 is the minimum. The general style always reads as 0, so a minimum of 10 puts the
    // field out of range whatever its text.
    edit.Range()->SetValue(1, 10);
    edit.setText("Name 1");
    edit.SetValue(5);
    EXPECT_EQ(edit.text(), "Name 1");
    EXPECT_EQ(edit.GetValue(), 0.0);
    // Out of range (0 < 10) but never in the alert colour.
    EXPECT_TRUE(edit.OORError());
    EXPECT_EQ(edit.Color(), clWindow);
    // Enforcing is on by default and the value is out of range, yet the text of a general field
    // must not be replaced by the bound.
    edit.CheckRange();
    EXPECT_EQ(edit.text(), "Name 1");
}

// ----------------------------------------------------------------- key filter

struct KeyCase {
    TEditType style;
    const char* text;
    int selStart;  // caret when selLen is 0
    int selLen;
    QChar key;  // QChar(8): backspace
    // The whole text after the key; it equals the text before when the filter refuses the key.
    const char* expected;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << "style " << int(c.style) << " \"" << c.text << "\" at " << c.selStart << "+" << c.selLen << " key "
        << int(c.key.unicode());
}

class KeyFilter : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFilter, TwoDecimalsCommaSeparator)
{
    const KeyCase& c = GetParam();
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.SetEditStyle(c.style);
    // Both setters reformat, so they come before the text. Called afterwards, this one would turn
    // "12345" into "12345,00" before the key is pressed.
    edit.SetDecimalPlaces(2);
    edit.setText(QString::fromUtf8(c.text));
    if (c.selLen > 0)
        edit.setSelection(c.selStart, c.selLen);
    else
        edit.setCursorPosition(c.selStart);
    if (c.key == QChar(8))
        QTest::keyClick(&edit, Qt::Key_Backspace);
    else if (c.key.unicode() < 128)
        QTest::keyClick(&edit, char(c.key.unicode()));
    else
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QString(c.key), Qt::NoModifier);
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.expected));
}

// What counts is the text the key would produce. A 9 in front of "1,23" leaves two characters
// after the separator and passes; a 4 at the end would make three and is refused. Any character
// after the separator counts, so a per cent sign is refused after "25,00" but taken after "25".
// Replacing ",2" in "1,23" by 4 gives "143", which has no separator to count from. The currency
// style takes the euro sign of the German locale and refuses the dollar.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyFilter,
    ::testing::Values(KeyCase{esFloat, "1,23", 4, 0, '4', "1,23"},   // a third decimal
                      KeyCase{esFloat, "1,23", 0, 0, '9', "91,23"},  // before the separator
                      KeyCase{esFloat, "1,23", 4, 0, ',', "1,23"},   // a second separator
                      KeyCase{esFloat, "1,23", 0, 0, ',', "1,23"},
                      KeyCase{esFloat, "1,23", 4, 0, QChar(8), "1,2"},  // backspace always works
                      KeyCase{esFloat, "1,23", 4, 0, 'a', "1,23"}, KeyCase{esFloat, "1,23", 4, 0, ' ', "1,23"},
                      KeyCase{esFloat, "1,23", 4, 0, '.', "1,23"},
                      KeyCase{esFloat, "12345", 1, 0, ',', "1,2345"},  // no separator yet: accepted anywhere
                      KeyCase{esFloat, "1,23", 1, 2, '4', "143"},      // the candidate has no separator
                      KeyCase{esFloat, "1,2", 0, 0, '-', "-1,2"},
                      KeyCase{esFloat, "1,2", 3, 0, ')', "1,2)"},  // fills the last decimal place
                      KeyCase{esFloat, "", 0, 0, '(', "("}, KeyCase{esInteger, "12", 2, 0, ',', "12"},
                      KeyCase{esInteger, "12", 2, 0, '3', "123"},
                      KeyCase{esPercentage, "25,00", 5, 0, '%', "25,00"},  // three characters after the separator
                      KeyCase{esPercentage, "25", 2, 0, '%', "25%"},
                      KeyCase{esCurrency, "5", 1, 0, QChar(0x20AC), "5\u20AC"},
                      KeyCase{esCurrency, "5", 1, 0, '$', "5"}, KeyCase{esGeneral, "ab", 2, 0, 'c', "abc"}));

// Both shortcuts must leave a numeric field as it was, even though the clipboard holds nothing but
// digits.
TEST(ExtendEditKeys, ClipboardShortcutsAreDiscarded)
{
    LocaleGuard locale(kGerman);
    QApplication::clipboard()->setText("999");
    TExtendEdit edit;
    edit.SetEditStyle(esFloat);
    edit.SetDecimalPlaces(2);
    edit.setText("1,5");
    edit.setCursorPosition(3);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "1,5");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "1,5");

    // The counterpart: a field left in its general style does paste, which shows that the
    // clipboard was filled and the shortcut arrived.
    TExtendEdit general;
    general.setText("a");
    general.setCursorPosition(1);
    QTest::keyClick(&general, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(general.text(), "a999");
}

// Navigation and Delete must get past the filter even when the decimals are full.
TEST(ExtendEditKeys, KeysWithoutCharacterPass)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.SetEditStyle(esFloat);
    edit.SetDecimalPlaces(2);
    edit.setText("1,23");
    edit.setCursorPosition(4);
    QTest::keyClick(&edit, Qt::Key_Home);
    EXPECT_EQ(edit.cursorPosition(), 0);
    QTest::keyClick(&edit, Qt::Key_Right);
    EXPECT_EQ(edit.cursorPosition(), 1);
    // The caret stands at 1, so Delete removes the comma itself.
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "123");
    // Without the separator the field takes the comma again.
    QTest::keyClick(&edit, ',');
    EXPECT_EQ(edit.text(), "1,23");
}

// The edit field must pass Return and Escape on to its parent: Return then presses the default
// button, and Escape makes QDialog reject.
TEST(ExtendEditKeys, EnterAndEscapeReachTheDialogButtons)
{
    LocaleGuard locale(kGerman);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // The dialog is the parent of the field and the buttons and deletes them when it goes out of
    // scope.
    auto* edit = new TExtendEdit(&dialog);
    edit->SetEditStyle(esFloat);
    auto* ok = new QPushButton("OK", &dialog);
    auto* cancel = new QPushButton("Cancel", &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(edit);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);

    dialog.show();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
    // Accepting has hidden the dialog, so it is shown again before the second key.
    dialog.show();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

// ----------------------------------------------------- range and alert colour

TEST(RangeData, MinimumNeverAboveMaximum)
{
    TExtendEdit edit;
    TRangeData* range = edit.Range();
    EXPECT_TRUE(range->Enforce());
    EXPECT_EQ(range->MinValue(), -100.0);
    EXPECT_EQ(range->MaxValue(), 100.0);
    // Bound 1 is the minimum. 200 lies above the maximum of 100, so the minimum stops at 100.
    range->SetValue(1, 200);
    EXPECT_EQ(range->MinValue(), 100.0);
    // Raising the maximum afterwards does not bring back the 200 asked for earlier, so the order
    // of the two calls matters.
    range->SetValue(2, 1000);
    EXPECT_EQ(range->MinValue(), 100.0);
    EXPECT_EQ(range->MaxValue(), 1000.0);
    range->SetValue(3, 5);  // no such bound
    EXPECT_EQ(range->MinValue(), 100.0);
    EXPECT_EQ(range->MaxValue(), 1000.0);
    // The maximum wins: set below the minimum of 100, it pulls the minimum down with it to 50.
    range->SetValue(2, 50);
    EXPECT_EQ(range->MinValue(), 50.0);
    EXPECT_EQ(range->MaxValue(), 50.0);
}

TEST(RangeData, AssignCopiesWithoutBoundRule)
{
    TExtendEdit a;
    TExtendEdit b;
    a.Range()->SetValue(2, 5);
    a.Range()->SetEnforce(false);
    a.Range()->SetColor(clYellow);
    // Takes over both bounds, the enforce flag and the colour in one call.
    b.Range()->Assign(*a.Range());
    EXPECT_EQ(b.Range()->MinValue(), -100.0);
    EXPECT_EQ(b.Range()->MaxValue(), 5.0);
    EXPECT_FALSE(b.Range()->Enforce());
    EXPECT_EQ(b.Range()->Color(), clYellow);
    a.Alert()->SetActive(true);
    a.Alert()->SetColor(clAqua);
    b.Alert()->Assign(*a.Alert());
    EXPECT_TRUE(b.Alert()->Active());
    EXPECT_EQ(b.Alert()->Color(), clAqua);
}

TEST(ExtendEditRange, AlertColourFollowsTypedValue)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.SetEditStyle(esFloat);
    edit.setText("150");
    // Out of range, but the alert is not active.
    EXPECT_TRUE(edit.OORError());
    EXPECT_EQ(edit.Color(), clWindow);
    // While the field has its normal colour, the background equals the application's own palette
    // for this widget.
    EXPECT_EQ(edit.palette().color(QPalette::Base), QApplication::palette(&edit).color(QPalette::Base));

    // Activating the alert recolours at once, without a change of text, since 150 is above the
    // default maximum of 100.
    edit.Alert()->SetActive(true);
    EXPECT_EQ(edit.Color(), clRed);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 0, 0));
    edit.setText("99");
    EXPECT_FALSE(edit.OORError());
    EXPECT_EQ(edit.Color(), clWindow);
    edit.setText("-101");
    EXPECT_EQ(edit.Color(), clRed);
    // The field is out of range at this moment, so the new alert colour has to show immediately.
    edit.Alert()->SetColor(clYellow);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 0));
    // A new bound recolours at once.
    edit.Range()->SetValue(1, -200);
    EXPECT_EQ(edit.Color(), clWindow);
    // The range's colour is the one for values inside the bounds, and -101 is inside since the
    // minimum became -200.
    edit.Range()->SetColor(clSilver);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(192, 192, 192));
}

TEST(ExtendEditRange, CheckRangeClampsOnlyWhenEnforced)
{
    LocaleGuard locale(kGerman);
    TExtendEdit edit;
    edit.SetEditStyle(esFloat);
    edit.SetDecimalPlaces(1);
    edit.Range()->SetValue(2, 10);
    edit.Range()->SetValue(1, -5);

    edit.setText("50");
    // Called by name, which works only while CheckRange is known to the meta-object system, as a
    // slot or an invokable method.
    ASSERT_TRUE(QMetaObject::invokeMethod(&edit, "CheckRange"));
    // The bound is written through the field's format, so 10 appears with one decimal place.
    EXPECT_EQ(edit.text(), "10,0");
    edit.setText("-7");
    edit.CheckRange();
    EXPECT_EQ(edit.text(), "-5,0");
    // Inside the range nothing changes, not even the format.
    edit.setText("3");
    edit.CheckRange();
    EXPECT_EQ(edit.text(), "3");

    // With enforcing off, a value out of range keeps both its number and its typed form: "50" does
    // not even become "50,0".
    edit.Range()->SetEnforce(false);
    edit.setText("50");
    edit.CheckRange();
    EXPECT_EQ(edit.text(), "50");
}

}  // namespace
