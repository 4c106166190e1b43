// The lines of the printed function table as text: the row format of the 20 cells and the
// heading line with its cut headings.
#include <gtest/gtest.h>

#include "ConfigFixtures.h"
#include "print/FunctionTableText.h"
#include "texts/Texts.h"

namespace {

FunctionRow Row(std::initializer_list<const char16_t*> cells)
{
    FunctionRow row;
    size_t i = 0;
    for (const char16_t* c : cells) row[i++] = c;
    return row;
}

struct RowCase {
    const char* name;
    FunctionRow row;
    QString line;
};

class FunctionTableText : public ::testing::Test {
protected:
    void SetUp() override { UseStagedTexts(); }
    void TearDown() override { UseStagedTexts(); }
};

TEST_F(FunctionTableText, RowLinesInTheirColumnFormats)
{
    const RowCase cases[] = {
        {"standard row, every cell within its width: the 165-character line",
         Row({u"1",    u"Drill 6mm", u"Breakage",  u"Home",  u"   2", u"  17",    u"123.45",
              u"5.00", u"0.50",      u"Low",       u"12345", u"3",    u"Out 1",   u"Ok",
              u"",     u"Ko",        u"10.00 rel", u"5",     u"",     u"360.00 a"}),
         QStringLiteral("1        Drill 6mm    Breakage Home                 2   17  123.45    5.00  0.50 Low   "
                        "12345       3  Out 1  Ok            Ko     10.00 re 5                 360.00 a")},
        {"long cells: uncut columns push the line, cut columns keep their width (the !! mark and "
         "TXT$NOT$FOUND! cut)",
         Row({u"100/R",          u"A very long tool name",
              u"Presence",       u"Angle 12.50/ 300 s",
              u"  12",           u" 511",
              u"1234567.8",      u"-5.00",
              u"10.50 !!",       u"TXT$NOT$FOUND!",
              u"99999999",       u"1",
              u"TXT$NOT$FOUND!", u"Ko",
              u"Alarm",          u"Teach",
              u"-123.45 rel",    u"TXT$NOT$FOUND!",
              u"1.00 abs",       u""}),
         QStringLiteral("100/R    A very long tool name Presence Angle 12.50/ 300 s   12  511 1234567.8   -5.00 "
                        "10.50 TXT 99999999       1  TXT$NO Ko     Alarm  Teach  -123.45  TXT$NOT$ 1.00 abs         ")},
        {"small model: empty name, next function, object angle and output 4; the next-function field vanishes",
         Row({u"4", u"",  u"Presence", u"Home", u"",      u"   1", u"", u"45.00", u" 1.00", u"Low",
              u"7", u"0", u"Ok",       u"Ko",   u"Alarm", u"",     u"", u"",      u"",      u""}),
         QStringLiteral(
             "4                     Presence Home                  1           45.00  1.00 Low       7       "
             "0  Ok     Ko     Alarm                                            ")},
        {"widths and cuts count characters, not bytes",
         Row({u"2", u"Fräser", u"Bruch",   u"Heim", u"   3", u"   4", u"1.00",      u"2.00", u"0.10", u"Medium",
              u"1", u"2",      u"Ausgäng", u"Ok",   u"Ko",   u"Ok",   u"Bereich 1", u"",     u"",     u""}),
         QStringLiteral("2        Fräser       Bruch    Heim                 3    4    1.00    2.00  0.10 Med       1"
                        "       2  Ausgän Ok     Ko     Ok     Bereich                            ")},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FunctionTableRowLine(c.row), c.line);
    }
    EXPECT_EQ(FunctionTableRowLine(cases[0].row).size(), 165);
}

TEST_F(FunctionTableText, ALineOfMoreThan255CharactersIsKeptWhole)
{
    FunctionRow row;
    row[1] = std::u16string(300, u'N');
    const QString line = FunctionTableRowLine(row);
    EXPECT_GT(line.size(), 255);
    EXPECT_TRUE(line.contains(QString(300, u'N')));
}

TEST_F(FunctionTableText, CutsNeverSplitACharacterOfTwoUnits)
{
    // U+1F600 takes two UTF-16 units: a cut through it drops it whole.
    EXPECT_EQ(FormatCell(QStringLiteral("ab\U0001F600"), true, 3, 3), QStringLiteral("ab "));
    QString heading = QStringLiteral("a\U0001F600b");
    EXPECT_EQ(CutHeading(2, heading), QStringLiteral("a"));
    QString shorter = QStringLiteral("No.");
    EXPECT_EQ(CutHeading(7, shorter), QStringLiteral("No."));
}

TEST_F(FunctionTableText, HeadingLineOfTheLanguageTexts)
{
    EXPECT_EQ(
        FunctionTableHeading(),
        QStringLiteral("No.  Tool name Mode Return mode          Next Next Object   Teach a  Tol Int Counter Alarm "
                       "Outp   Outp   Outp   Outp   Area 1a Area 1b Area 2a Area 2b"));
}

TEST_F(FunctionTableText, MissingHeadingTextsAreCutToThreeFourAndSevenCharacters)
{
    TextFolder = "/nonexistent-language-folder/";
    ForgetTextFiles();
    const QString missing = QStringLiteral("TXT$NOT$FOUND!");
    const QString expected = missing + "  " + missing + " " + missing + " " + missing + QString(10, u' ') +
                             "TXT$ TXT$ TXT$NOT  TXT$NOT  TXT TXT " + missing + " " + missing + " " +
                             "TXT$   TXT$   TXT$   TXT$   " + missing + " " + missing + " " + missing + " " + missing;
    EXPECT_EQ(FunctionTableHeading(), expected);
}

}  // namespace
