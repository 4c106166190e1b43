// The error reporter's texts for known and unknown codes, in both languages.
#include "ErrorTexts.h"

#include <gtest/gtest.h>

namespace fwldr {
namespace {

// One row: a code and the whole expected text in each language, line end included.
struct TextCase {
    uint16_t code;
    const char* english;
    const char* german;
};

// GoogleTest finds this by argument-dependent lookup and shows a row by its hex code instead of
// the bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << std::hex << c.code; }

class ErrorTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTable, PrintsHeadingAndNumberText)
{
    // The second argument picks the language, true for English. EXPECT lets the German text be
    // checked even when the English one differs.
    const TextCase& c = GetParam();
    EXPECT_EQ(ErrorText(c.code, true), c.english);
    EXPECT_EQ(ErrorText(c.code, false), c.german);
}

// The top hex digit of a code picks the heading and the rest is a number, which many of the
// fallback texts print in decimal: 0xD00D gives 13 and 0x2020 gives 32. Under 0x2xxx there is a
// second fallback: 0x2034 and 0x211F give the unknown module error without a number. A code whose
// top digit has no heading is shown whole in lower-case hex, as 0xE001 is. Texts must match
// exactly, so spelling, spacing and punctuation count.
const TextCase kTextCases[] = {
    {0x0001, "ERROR: USB Download needs Windows2000 / XP!\n", "FEHLER: USB Download benoetigt Windows2000 / XP!\n"},
    {0x0002, "General Error ErrorClass 0, Fehlercode: 2\n", "Allgemeiner Fehler ErrorClass 0, Fehlercode: 2\n"},
    {0x1001, "Error module CSndHex. Error: Selected file not found\n",
     "Fehler Modul CSndHex. Angegebene Datei nicht gefunden\n"},
    {0x1002, "Error module CSndHex. Error opening file\n", "Fehler Modul CSndHex. Fehler beim Oeffnen der Datei\n"},
    {0x1003, "Error module CSndHex. Timeout! No answer from module!\n",
     "Fehler Modul CSndHex. Timeout! Modul antwortet nicht mehr!\n"},
    {0x1009, "Error module CSndHex. Errorcode 9\n", "Fehler Modul CSndHex. Fehlercode 9\n"},
    {0x2002, "Error module CSDOMAST. ERROR on opening the logical channels\n",
     "Fehler Modul CSDOMAST. Fehler beim Oeffnen der logischen Kanaele\n"},
    {0x2007, "Error module CSDOMAST. Internal ERROR! 7\n", "Fehler Modul CSDOMAST. Interner Fehler! 7\n"},
    {0x2000, "Error module CSDOMAST. Internal ERROR! 0\n", "Fehler Modul CSDOMAST. Interner Fehler! 0\n"},
    {0x2020, "Error module CSDOMAST. Internal ERROR! 32\n", "Fehler Modul CSDOMAST. Interner Fehler! 32\n"},
    {0x2021, "Error module CSDOMAST. ERROR: Domain Up/Download not started!\n",
     "Fehler Modul CSDOMAST. FEHLER: Domain Up/Download wurde gestartet, aber unvollsta*/ig parametrisiert!\n"},
    {0x202D, "Error module CSDOMAST. ERROR: Binary file is greater than parameter \"Memory-Size! \"\n",
     "Fehler Modul CSDOMAST. FEHLER: BITMAP groesser als der Parameter Memory-Size! \n"},
    {0x2033, "Error module CSDOMAST. ERROR: No serial controller is found on the module!\n",
     "Fehler Modul CSDOMAST. Kein erieller Baustein auf Modul gefunden!\n"},
    {0x2034, "Error module CSDOMAST. Unknown module error!\n", "Fehler Modul CSDOMAST. Unbekannter Modul-Fehler!\n"},
    {0x211F, "Error module CSDOMAST. Unknown module error!\n", "Fehler Modul CSDOMAST. Unbekannter Modul-Fehler!\n"},
    {0x8005, "ERROR C_COMM! ERROR: Receive Timeout\n", "Fehler C_COMM! Fehler Empfangs-Timeout!\n"},
    {0x8009, "ERROR C_COMM! Internal ERROR!\n", "Fehler C_COMM! Intener Fehler!\n"},
    {0x9005, "ERROR V24-Class! Errorcode: 5\n", "Fehler V24-Klasse! Fehlercode: 5\n"},
    {0xA000, "ERROR CAN-Class! Errorcode 0\n", "Fehler CAN-Klasse! Fehlercode 0\n"},
    {0xA003, "ERROR CAN-Class! ERROR: Driver DLL not found!\n", "Fehler CAN-Klasse! Treiber DLL nicht gefunden!\n"},
    {0xA007, "ERROR CAN-Class! ERROR: Peak Dongel don\xC2\xB4t work on Windows 9x!!!\n",
     "Fehler CAN-Klasse! FEHLER: Peak Dongel laeuft nicht unter Windows 9x!!!\n"},
    {0xB006, "ERROR Ethernet-driver! No winsocket available!\n",
     "Fehler Ethernet-Treiber! Kein Winsocket verfuegbar!\n"},
    {0xB008, "ERROR Ethernet-driver! Errorcode 8\n", "Fehler Ethernet-Treiber! Fehlercode 8\n"},
    {0xC001, "Error V24-Treiber! V24 interface not exists!\n",
     "Fehler V24-Treiber! V24 Schnittstelle nicht vorhanden!\n"},
    {0xC007, "Error V24-Treiber! Errorcode 7\n", "Fehler V24-Treiber! Fehlercode 7\n"},
    {0xD00A, "Error USB! Device at USB not recognized! USB cable connected?\n",
     "Fehler USB! Device wurde am USB nicht gefunden! USB gesteckt?\n"},
    {0xD00C, "Error USB! Error in receive thread!\n", "Fehler USB! Fehler im Empfangsthread\n"},
    {0xD00D, "Error USB! Errorcode 13\n", "Fehler USB! Fehlercode 13\n"},
    {0xF005, "Error application module! Configuration file not found!\n",
     "Fehler Anwendungs-Modul! Konfigurationsdatei nicht gefunden!\n"},
    {0xF007, "Error application module! Wrong parameters!\n", "Fehler Anwendungs-Modul! Falsche Parameter!\n"},
    {0xF002, "Error application module! Errorcode 2\n", "Fehler Anwendungs-Modul! Fehlercode 2\n"},
    {0x3001, "Unknown Errorcode 3001\n", "Unbekannter Fehlercode 3001\n"},
    {0xE001, "Unknown Errorcode e001\n", "Unbekannter Fehlercode e001\n"},
    {0x7FFF, "Unknown Errorcode 7fff\n", "Unbekannter Fehlercode 7fff\n"},
};

// A test name may hold letters, digits and underscores and must be unique in the suite, so a code
// may stand in the table only once. 0x1001 becomes "x1001", five characters and the null in the
// 8-byte buffer.
INSTANTIATE_TEST_SUITE_P(Codes, ErrorTextTable, ::testing::ValuesIn(kTextCases), [](const auto& info) {
    char name[8];
    std::snprintf(name, sizeof name, "x%04X", info.param.code);
    return std::string(name);
});

// The line is a 64-bit count: a file under 4 GiB has up to 2^32 lines, and the line is printed
// whole, never negative.
TEST(ErrorReport, DamagedHexFileNamesItsLine)
{
    // The third argument is the line, printed in decimal.
    EXPECT_EQ(ErrorText(0x1004, true, 17),
              "Error module CSndHex. Error: HEX file damaged in line 17! Nothing was sent to the module.\n");
    EXPECT_EQ(ErrorText(0x1004, false, 3),
              "Fehler Modul CSndHex. Fehler: HEX-Datei in Zeile 3 beschaedigt! Es wurde nichts zum Modul gesendet.\n");
    // 2200000001 is above 2147483647, so a line held in a signed 32-bit number would come out
    // negative.
    EXPECT_EQ(ErrorText(0x1004, true, uint64_t(2200000001)),
              "Error module CSndHex. Error: HEX file damaged in line 2200000001! Nothing was sent to the module.\n");
    EXPECT_EQ(ErrorReportText(0x1004, false, uint64_t(1) << 32),
              "\nFehler Modul CSndHex. Fehler: HEX-Datei in Zeile 4294967296 beschaedigt! Es wurde nichts zum Modul "
              "gesendet.\nBitte Taste druecken\n");
}

// The report is a line end, the text of ErrorText and the key prompt in the same language. The
// text's own line end puts the prompt on a line of its own.
TEST(ErrorReport, LineEndTextAndKeyPrompt)
{
    EXPECT_EQ(ErrorReportText(0x1001, true),
              "\nError module CSndHex. Error: Selected file not found\nPlease press any key!\n");
    EXPECT_EQ(ErrorReportText(0xF005, false),
              "\nFehler Anwendungs-Modul! Konfigurationsdatei nicht gefunden!\nBitte Taste druecken\n");
}

TEST(ErrorReport, EveryCodeEndsItsLine)
{
    // The counter is wider than a code: a uint16_t would wrap from 0xFFFF to 0 and the loop would
    // not end. Code 0 is left out.
    for (uint32_t code = 1; code <= 0xFFFF; ++code) {
        for (bool english : {true, false}) {
            const std::string text = ErrorText(static_cast<uint16_t>(code), english);
            // This must come before back(), which is undefined on an empty string. ASSERT stops at
            // the first bad code rather than reporting up to 131070 failures.
            ASSERT_FALSE(text.empty()) << code;
            ASSERT_EQ(text.back(), '\n') << code;
        }
    }
}

}  // namespace
}  // namespace fwldr
