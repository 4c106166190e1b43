// The texts of the printed function table: the column headings and the cell texts of a row,
// whole, as they are printed.
#include <gtest/gtest.h>

#include "ConfigFixtures.h"
#include "print/FunctionTableText.h"
#include "texts/Texts.h"

namespace {

// Cells are filled from the left and the rest stay empty: nine texts set cells 0 to 8 and leave 9
// to 19 blank. The index is not checked, so a list may hold at most FUNCTION_ROW_CELLS texts.
FunctionRow Row(std::initializer_list<const char16_t*> cells)
{
    FunctionRow row;
    size_t i = 0;
    for (const char16_t* c : cells) row[i++] = c;
    return row;
}

// The staged texts are set up again after each test as well as before it, because the headings
// test points the global TextFolder elsewhere and later tests would inherit that.
class FunctionTableText : public ::testing::Test {
protected:
    void SetUp() override { UseStagedTexts(); }
    void TearDown() override { UseStagedTexts(); }

    // The result has FUNCTION_ROW_CELLS entries even for a partly filled row, so comparing it also
    // checks that the unused columns print empty.
    static std::vector<QString> Cells(const FunctionRow& row)
    {
        std::vector<QString> cells;
        for (int i = 0; i < FUNCTION_ROW_CELLS; ++i) cells.push_back(FunctionTableCell(row, i));
        return cells;
    }
};

TEST_F(FunctionTableText, CellsArePrintedWhole)
{
    struct Case {
        const char* name;
        FunctionRow row;
        std::vector<QString> cells;
    };
    const Case cases[] = {
        {"the grid's padding goes; long texts, intensity, output functions and area limits stay whole",
         Row({u"001 RL",
              u"Drill 6mm",
              u"Area monitoring, timed",
              u"Home*/ 12.5 s",
              u"   2",
              u"  17",
              u"123.45",
              u"5.00",
              u" 0.50",
              u"1 (lowest)",
              u"12345",
              u"    3",
              u"Scanner moving",
              u"Counter alarm",
              u"OK",
              u"KO",
              u"-123.45 rel",
              u"Maximum abs",
              u"   ",
              u"360.00 abs"}),
         {"001 RL",
          "Drill 6mm",
          "Area monitoring, timed",
          "Home*/ 12.5 s",
          "2",
          "17",
          "123.45",
          "5.00",
          "0.50",
          "1 (lowest)",
          "12345",
          "3",
          "Scanner moving",
          "Counter alarm",
          "OK",
          "KO",
          "-123.45 rel",
          "Maximum abs",
          "",
          "360.00 abs"}},
        {"a large tolerance loses the screen's mark, never a digit",
         Row({u"2", u"", u"Teach", u"", u"", u"", u"", u"", u"100.50 !!"}),
         {"2", "", "Teach", "", "", "", "", "", "100.50", "", "", "", "", "", "", "", "", "", "", ""}},
        {"texts of other languages, and a missing text, whole",
         Row({u"3", u"Fräser", u"Bruch", u"Heim", u"", u"", u"", u"", u"", u"8 (höchste)", u"", u"",
              u"TXT$NOT$FOUND!"}),
         {"3", "Fräser", "Bruch",          "Heim", "", "", "", "", "", "8 (höchste)",
          "",  "",       "TXT$NOT$FOUND!", "",     "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cells(c.row), c.cells);
    }
}

TEST_F(FunctionTableText, HeadingsAreTheLanguageTextsWhole)
{
    const auto headings = FunctionTableHeadings();
    // The order is the column order, counted from 0: "Next" is column 4, "Tolerance" 8 and
    // "Intensity" 9. A new column needs its heading here, or the comparison fails on an empty
    // text.
    const std::array<QString, FUNCTION_ROW_CELLS> english = {
        "No.",         "Tool name", "Mode",      "Return mode", "Next",    "Next on KO", "Object angle",
        "Teach angle", "Tolerance", "Intensity", "Counter",     "Alarm",   "Output 1",   "Output 2",
        "Output 3",    "Output 4",  "Area 1a",   "Area 1b",     "Area 2a", "Area 2b"};
    EXPECT_EQ(headings, english);

    // With no text files to be found, each heading must be the complete missing-text marker,
    // neither shortened nor empty.
    TextFolder = "/nonexistent-language-folder/";
    // Texts were already looked up above, so they are dropped before the headings are built again
    // from the new folder.
    ForgetTextFiles();
    for (const QString& heading : FunctionTableHeadings()) EXPECT_EQ(heading, QStringLiteral("TXT$NOT$FOUND!"));
}

}  // namespace
