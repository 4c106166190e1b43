// The error display through the scripted prompts, and the formatter of language texts.
#include <gtest/gtest.h>

#include "TextFixture.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"

namespace {

// Follows an error from its code to the text in the message box. The fixture writes small text
// files, tests set the globals that name a faulty setting or entry, and ScriptedPrompts records
// the box instead of a user seeing it. The ShippedTexts tests go the same way but point TextFolder
// at the real language files, while the TextFormat test calls FormatText directly. The error
// globals and TextFolder outlive a test, so the code that changes them also puts them back.
class ErrorDisplay : public TextFixture {
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        std::map<int, std::u16string> disk;
        // Each record spells its own number, so an expected "D198" proves that DISK_TXT record 198
        // was looked up. The four records replaced below need real words to show where "&" is kept
        // or dropped.
        for (int n = 0; n <= 470; ++n) disk[n] = Utf8ToUtf16(std::string("D").append(std::to_string(n)));
        disk[52] = u"&Mode";
        disk[94] = u"Return &monitoring";
        disk[263] = u"&New: ";
        disk[320] = u"&Function";
        WriteSection("DISK_TXT", 50, disk);
        WriteSection("ERR_HOST", 80,
                     {{1, u"H1 no placeholder 100%"}, {3, u"H3 %d and %d"}, {24, u"H24 <%s>"}, {30, u"H30 %d"}});
        WriteSection("ERR_COMM", 80, {{5, u"C5 code %d"}, {11, u"C11 %s %x %d"}});
        WriteSection("ERR_QZR", 80, {{24, u"Q24 %d"}, {30, u"Q30 <%s>"}, {32, u"Q32 <%s>"}});
        // With -1 in both, no header setting is at fault and no function number is appended, so a
        // test sets just what it needs.
        ErrorParamIndex = -1;
        ErrorEntryNumber = -1;
    }
    void TearDown() override
    {
        ErrorParamIndex = -1;
        ErrorEntryNumber = -1;
        TextFixture::TearDown();
    }

    // Clearing first makes the count cover this call alone: exactly one box per error, neither
    // none nor a second one.
    std::string Shown(ErrorInfo info)
    {
        prompts.Clear();
        ShowError(info);
        EXPECT_EQ(prompts.shown.size(), 1u);
        return prompts.LastText();
    }

    ScriptedPrompts prompts;
};

TEST_F(ErrorDisplay, FormatsOrdinaryCodesByMode)
{
    // Mode is the number of arguments and each one is the same value: mode 2 with -4 fills both
    // places of H3, mode 1 just the first. Other modes, such as 7, behave like 0. In C11 the
    // skipped %s does not use up the value, so 255 still reaches %x as ff.
    struct Case {
        ErrorInfo info;
        const char* expected;
    } cases[] = {
        {{5, 2, ERR_COMM, 1, 17, 0}, "C5 code 17"},     {{3, 2, ERR_HOST, 2, -4, 0}, "H3 -4 and -4"},
        {{3, 2, ERR_HOST, 1, 9, 0}, "H3 9 and %d"},   // one argument: the second stays
        {{3, 2, ERR_HOST, 0, 9, 0}, "H3 %d and %d"},  // mode 0: shown unformatted
        {{3, 2, ERR_HOST, 7, 9, 0}, "H3 %d and %d"},    {{1, 2, ERR_HOST, 1, 9, 0}, "H1 no placeholder 100%"},
        {{11, 2, ERR_COMM, 1, 255, 0}, "C11 %s ff %d"},  // a text placeholder gets no number
        {{30, 2, ERR_HOST, 1, 8, 0}, "H30 8"},           // ordinary in this section
        {{24, 2, ERR_QZR, 1, 8, 0}, "Q24 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Shown(c.info), c.expected);
    }
}

// ErrorParamIndex picks the DISK_TXT name that fills %s. Index 0 leads to record 94, shown without
// its "&". Mode does not matter here: the name is filled in with mode 0 as well as with mode 1.
TEST_F(ErrorDisplay, NamesTheHeaderSettingAtFault)
{
    ErrorParamIndex = 13;  // a default of a new function: prefix with "&" kept, name without
    EXPECT_EQ(Shown({32, 2, ERR_QZR, 1, 0, 0}), "Q32 <&New: Mode>");
    ErrorParamIndex = 0;
    EXPECT_EQ(Shown({32, 2, ERR_QZR, 0, 0, 0}), "Q32 <Return monitoring>");
    ErrorParamIndex = 70;
    EXPECT_EQ(Shown({24, 1, ERR_HOST, 1, 0, 0}), "H24 <D463>");
    ErrorEntryNumber = 7;  // never appended to a header setting
    ErrorParamIndex = 28;
    EXPECT_EQ(Shown({30, 2, ERR_QZR, 1, 0, 0}), "Q30 <D198>");
}

// With ErrorParamIndex at -1, the value in the error selects the name instead. In ERR_QZR it is a
// field number (20 gives record 62), in ERR_HOST code 24 the value 141 gives record 141. The
// appended part keeps the "&" of record 320, pads the number to three digits and ends with a
// space.
TEST_F(ErrorDisplay, NamesTheFunctionFieldAtFault)
{
    ErrorEntryNumber = 7;
    EXPECT_EQ(Shown({30, 2, ERR_QZR, 1, 20, 0}), "Q30 <D62> &Function 007 ");
    EXPECT_EQ(Shown({30, 2, ERR_QZR, 1, 9, 0}), "Q30 <Mode> &Function 007 ");
    EXPECT_EQ(Shown({30, 2, ERR_QZR, 0, 20, 0}), "Q30 <D131>");  // mode 0: the general name
    ErrorEntryNumber = 511;
    EXPECT_EQ(Shown({24, 1, ERR_HOST, 1, 141, 0}), "H24 <D141> &Function 511 ");  // the number itself
    ErrorEntryNumber = -1;
    EXPECT_EQ(Shown({30, 2, ERR_QZR, 1, 20, 0}), "Q30 <D62>");
}

TEST_F(ErrorDisplay, FallsBackWhenTheTextOrAnIndexIsMissing)
{
    // The fallback must still identify the error, so it prints code and section as numbers, even a
    // section that does not exist. Index 71 is just past 70, which the header test still resolves.
    struct Case {
        ErrorInfo info;
        int32_t paramIndex;
        const char* expected;
    } cases[] = {
        {{5, 2, SECTION_NONE, 1, 0, 0}, -1, "Text not found, Fehlercode: 5, FehlerTyp: 0"},
        {{99, 2, ERR_HOST, 0, 0, 0}, -1, "Text not found, Fehlercode: 99, FehlerTyp: 1"},
        {{-3, 2, ERR_HOST, 0, 0, 0}, -1, "Text not found, Fehlercode: -3, FehlerTyp: 1"},
        // A number without a text of its own below the last one: its record is only a filler
        // (the empty text), and an empty box would hide which error occurred.
        {{2, 2, ERR_HOST, 0, 0, 0}, -1, "Text not found, Fehlercode: 2, FehlerTyp: 1"},
        {{25, 2, ERR_QZR, 1, 4, 0}, -1, "Text not found, Fehlercode: 25, FehlerTyp: 3"},
        {{5, 2, 9, 1, 0, 0}, -1, "Text not found, Fehlercode: 5, FehlerTyp: 9"},  // section byte from outside
        {{5, 2, -1, 1, 0, 0}, -1, "Text not found, Fehlercode: 5, FehlerTyp: -1"},
        {{32, 2, ERR_QZR, 1, 0, 0}, 16384, "Text not found, Fehlercode: 32, FehlerTyp: 3"},
        {{32, 2, ERR_QZR, 1, 0, 0}, 71, "Text not found, Fehlercode: 32, FehlerTyp: 3"},
        {{30, 2, ERR_QZR, 1, 30, 0}, -1, "Text not found, Fehlercode: 30, FehlerTyp: 3"},  // field from outside
        {{30, 2, ERR_QZR, 1, 255, 0}, -1, "Text not found, Fehlercode: 30, FehlerTyp: 3"},
        {{30, 2, ERR_QZR, 1, -1, 0}, -1, "Text not found, Fehlercode: 30, FehlerTyp: 3"},
        // The record number is the low 16 bits of the code; the message shows the whole code.
        {{0x10005, 2, ERR_COMM, 1, 3, 0}, -1, "C5 code 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Set for every row, so an index from an earlier row cannot turn a field error into a
        // header one.
        ErrorParamIndex = c.paramIndex;
        EXPECT_EQ(Shown(c.info), c.expected);
    }
}

TEST_F(ErrorDisplay, KindChoosesTheBoxAndADestinationShowsNothing)
{
    ShowErrorEx(5, KIND_WARNING, ERR_COMM, 1, 2, 0);
    ShowErrorEx(5, KIND_ERROR, ERR_COMM, 1, 2, 0);
    // A kind of 0 is neither constant and still has to give an error box. In the next call code 0
    // does not change the kind: a warning stays a warning.
    ShowErrorEx(5, 0, ERR_COMM, 1, 2, 0);
    ShowErrorEx(0, KIND_WARNING, ERR_COMM, 1, 2, 0);
    ASSERT_EQ(prompts.shown.size(), 4u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(prompts.shown[1].kind, MsgKind::Error);
    EXPECT_EQ(prompts.shown[2].kind, MsgKind::Error);
    EXPECT_EQ(prompts.shown[3].kind, MsgKind::Warning);
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(prompts.shown[0].text, u"C5 code 2");

    char16_t destination[256];
    // Filled with a non-zero unit so that the comparison stops at the right place only if
    // ShowError writes the terminator itself.
    std::fill(std::begin(destination), std::end(destination), u'x');
    ShowError({5, 2, ERR_COMM, 1, 42, 0}, destination);
    EXPECT_EQ(std::u16string(destination), u"C5 code 42");
    EXPECT_EQ(prompts.shown.size(), 4u);
}

// A text that takes up the whole 80-unit field must arrive uncut, with its last unit.
TEST_F(ErrorDisplay, ADestinationReceivesAFullWidthText)
{
    WriteSection("ERR_QZR", 80, {{5, std::u16string(80, u'q')}});
    char16_t destination[256];
    ShowError({5, 2, ERR_QZR, 0, 0, 0}, destination);
    EXPECT_EQ(std::u16string(destination), std::u16string(80, u'q'));
}

TEST(ShippedTexts, NamedParameterMessagesReadWellInEveryLanguage)
{
    ScriptedPrompts prompts;
    std::string saved = TextFolder;
    struct Case {
        const char* language;
        const char* expected;
    } cases[] = {
        {"ENGLISH", "The device refused the value of Default: Mode."},
        {"DEUTSCH", "Das Gerät hat den Wert von Vorgabe: Modus abgelehnt."},
        {"JAPAN", "装置は 既定値: モード の値を拒否しました。"},
        {"ITALIEN", "Il dispositivo ha rifiutato il valore di Predefinito: Modalità."},
        {"SPANISCH", "El equipo rechazó el valor de Predeterminado: Modo."},
    };
    // Index 13 joins a prefix and a setting name, so three shipped records must fit together in
    // one sentence: the message, record 263 and the name.
    ErrorParamIndex = 13;
    for (const auto& c : cases) {
        // ForgetTextFiles is not called here, so the lookup has to notice the changed folder by
        // itself, or every language would show the English text.
        TextFolder = std::string(QZ_APP_ROOT) + "/TEXTE_UNI/" + c.language + "/";
        ShowErrorEx(32, KIND_ERROR, ERR_QZR, 1, 0, 0);
        EXPECT_EQ(prompts.LastText(), c.expected);
    }
    ErrorParamIndex = -1;
    TextFolder = saved;
}

TEST(ShippedTexts, DeviceCodesForDataItDoesNotProvideHaveMessages)
{
    // Codes 6 and 7 are how the device says that it does not provide a parameter; they reach
    // the user from every transaction that is not allowed to pass over them.
    ScriptedPrompts prompts;
    std::string saved = TextFolder;
    for (const char* language : {"ENGLISH", "DEUTSCH", "JAPAN", "ITALIEN", "SPANISCH"}) {
        TextFolder = std::string(QZ_APP_ROOT) + "/TEXTE_UNI/" + language + "/";
        for (int16_t code : {6, 7}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(code));
            ShowErrorEx(code, KIND_ERROR, ERR_QZR, 1, 28, 0);
            // The wording is left open. What counts is that a text exists and that it is not the
            // fallback, which would also stand in for an empty record.
            EXPECT_FALSE(prompts.LastText().empty());
            EXPECT_EQ(prompts.LastText().find("Text not found"), std::string::npos) << prompts.LastText();
        }
    }
    TextFolder = saved;
}

TEST(TextFormat, SubstitutesOnlyTheKnownPlaceholders)
{
    // Widths include the sign, so %03d turns -7 into "-07". Hex and unsigned forms read the value
    // as 32 bits: -7 becomes 4294967296 - 7 = 4294967289, or fffffff9. Unknown placeholders and a
    // lone "%" are copied as they are.
    struct Case {
        const char16_t* text;
        std::u16string expected;
    } cases[] = {
        {u"%d|%5d|%-5d|%05d|%03d", u"-7|   -7|-7   |-0007|-07"},
        {u"%08X %x %u %ld", u"FFFFFFF9 fffffff9 4294967289 -7"},
        {u"%n %p %f %% %", u"%n %p %f %% %"},
        {u"%s", u"%s"},  // an integer never fills a text placeholder
    };
    EXPECT_EQ(FormatText(cases[0].text, {-7, -7, -7, -7, -7}), cases[0].expected);
    EXPECT_EQ(FormatText(cases[1].text, {-7, -7, -7, -7}), cases[1].expected);
    EXPECT_EQ(FormatText(cases[2].text, {-7}), cases[2].expected);
    EXPECT_EQ(FormatText(cases[3].text, {-7}), cases[3].expected);
    EXPECT_EQ(FormatText(u"<%s|%6s|%-4s>", {u"a", u"bc", u"d"}), u"<a|    bc|d   >");
    // Placeholders left over when the arguments run out stay visible in the text.
    EXPECT_EQ(FormatText(u"%d %d %d", {1}), u"1 %d %d");
    EXPECT_EQ(FormatText(u"%s %d", {u"x%dy", 5}), u"x%dy 5");  // substituted texts are not scanned again
    // The smallest value has no positive counterpart in 32 bits, so a formatter that negates it
    // before printing the digits would overflow.
    EXPECT_EQ(FormatText(u"%d", {INT32_MIN}), u"-2147483648");
    EXPECT_EQ(FormatText(u"50%", {1}), u"50%");
}

}  // namespace
