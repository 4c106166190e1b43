// Every text number that the program asks for has a real text in every shipped language.
//
// How the program stays visible to this test: it reads every .h and .cpp file below the
// source folder (test folders and build folders excepted) and collects the text numbers of
// these calls, written with a literal number as their first argument:
//
//   GetDiskText(52, ...)   DiskText(52, ...)                         DISK_TXT 52
//   GetStatText(12)        StatText(12)                              STAT_TXT 12
//   GetSectionText(3, u"STAT_QZR", ...)   SectionText(3, u"ERR_HOST", ...)
//   ShowErrorEx(7, <kind>, ERR_HOST, ...)                            ERR_HOST 7 (ERR_COMM, ERR_QZR alike)
//   SetError(<info>, 11, <kind>, ERR_COMM, ...)                      ERR_COMM 11
//   JoinStatTexts(<destination>, <count>, 12, 13, ...)               STAT_TXT 12, 13 ...
//   SetItemTexts(<items>, <count>, 256, 338, ...)                    DISK_TXT 256, 338 ...
//   setProperty("tag", 52)                                           DISK_TXT 52 (a tag of 4096 or more: its low 12 bits)
//   setProperty("hint", 125) or setProperty("hint", "125")           STAT_TXT 25 (hints of 101 and more)
//
// plus the tables of the error display (HeaderParamTextIds, FunctionFieldTextIds, and the
// DISK_TXT numbers 131, 263 and 320 that it asks for). A number kept in a variable or a table
// of your own is invisible here: write the call with the literal number, or add the table
// to the list at the end of this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "TextFixture.h"
#include "texts/ShowError.h"

namespace {

using Request = std::pair<std::string, int>;  // section, number

std::map<std::string, uint8_t> Widths()
{
    return {{"DISK_TXT", 50}, {"STAT_TXT", 120}, {"ERR_HOST", 80}, {"ERR_COMM", 80}, {"ERR_QZR", 80}, {"STAT_QZR", 80}};
}

bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A literal decimal number, also inside quotes or QStringLiteral("...") (hints); -1 otherwise.
int Literal(std::string arg)
{
    arg = Trim(arg);
    if (arg.rfind("QStringLiteral(", 0) == 0 && arg.back() == ')') arg = Trim(arg.substr(15, arg.size() - 16));
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') arg = Trim(arg.substr(1, arg.size() - 2));
    if (arg.empty() || arg.size() > 6 ||
        !std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(arg);
}

// The arguments of the call whose "(" is at `open`, split at the commas of its own level.
std::vector<std::string> Arguments(const std::string& text, size_t open)
{
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    for (size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {  // copy a literal whole
            size_t j = i + 1;
            while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            current += text.substr(i, j - i + 1);
            i = j;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) {
                args.push_back(Trim(current));
                return args;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            args.push_back(Trim(current));
            current.clear();
            continue;
        }
        if (c == ';') break;  // not a complete call
        current += c;
    }
    return {};
}

bool IsErrorSection(const std::string& s) { return s == "ERR_HOST" || s == "ERR_COMM" || s == "ERR_QZR"; }

// The text requests of one source text.
std::set<Request> ScanSource(const std::string& text)
{
    std::set<Request> out;
    auto add = [&](const std::string& section, int n) {
        if (n >= 0) out.insert({section, n});
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsIdent(text[i]) || (i > 0 && IsIdent(text[i - 1]))) continue;
        size_t j = i;
        while (j < text.size() && IsIdent(text[j])) ++j;
        std::string name = text.substr(i, j - i);
        size_t open = j;
        while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) ++open;
        i = j - 1;
        if (open >= text.size() || text[open] != '(') continue;
        std::vector<std::string> a;
        auto need = [&](size_t n) {
            a = Arguments(text, open);
            return a.size() >= n;
        };
        if (name == "GetDiskText" || name == "DiskText") {
            if (need(1)) add("DISK_TXT", Literal(a[0]));
        } else if (name == "GetStatText" || name == "StatText") {
            if (need(1)) add("STAT_TXT", Literal(a[0]));
        } else if (name == "GetSectionText" || name == "SectionText") {
            if (need(2) && a[1].rfind("u\"", 0) == 0 && a[1].back() == '"')
                add(a[1].substr(2, a[1].size() - 3), Literal(a[0]));
        } else if (name == "ShowErrorEx") {
            if (need(3) && IsErrorSection(a[2])) add(a[2], Literal(a[0]));
        } else if (name == "SetError") {
            if (need(4) && IsErrorSection(a[3])) add(a[3], Literal(a[1]));
        } else if (name == "JoinStatTexts" || name == "SetItemTexts") {
            if (need(3))
                for (size_t k = 2; k < a.size(); ++k)
                    add(name == "SetItemTexts" ? "DISK_TXT" : "STAT_TXT", Literal(a[k]));
        } else if (name == "setProperty") {
            if (!need(2)) continue;
            int n = Literal(a[1]);
            if (a[0] == "\"tag\"" && n >= 20) add("DISK_TXT", n >= 4096 ? (n & 0xFFF) : n);
            if (a[0] == "\"hint\"" && n >= 101 && n <= 32867) add("STAT_TXT", n - 100);
        }
    }
    return out;
}

std::set<Request> ScanSourceTree(const std::filesystem::path& root)
{
    std::set<Request> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto& p = it->path();
        std::string name = p.filename().string();
        if (it->is_directory()) {
            if (name == "tests" || name.rfind("build", 0) == 0 || name.rfind(".", 0) == 0)
                it.disable_recursion_pending();
            continue;
        }
        if (p.extension() != ".cpp" && p.extension() != ".h") continue;
        auto found = ScanSource(ReadBytes(p.string()));
        out.insert(found.begin(), found.end());
    }
    return out;
}

TEST(TextCoverage, ScannerRecognisesEveryCallForm)
{
    const std::string sample = R"re(
        GetDiskText(52, true); label->setText(DiskText( 53 , false));
        GetStatText(12); StatText(13);
        GetSectionText(4, u"STAT_QZR", STAT_QZR_WIDTH); SectionText(5, u"ERR_HOST", 80);
        ShowErrorEx(7, KIND_ERROR, ERR_HOST, 0, 0, 0); ShowErrorEx(34, 1, ERR_COMM, 0, 0, 0);
        SetError(err, 11, KIND_ERROR, ERR_QZR, 1, n);
        JoinStatTexts(buffer, 3, 40, 41, 42);
        SetItemTexts(group->items(), 3, 256, 338, 339, 0);
        button->setProperty("tag", 4148); label->setProperty("tag", 19);
        edit->setProperty("hint", 125); box->setProperty("hint", "130"); x->setProperty("hint", 100);
        GetDiskText(number, true);
    )re";
    std::set<Request> expected = {
        {"DISK_TXT", 52},  {"DISK_TXT", 53},  {"STAT_TXT", 12},  {"STAT_TXT", 13}, {"STAT_QZR", 4},  {"ERR_HOST", 5},
        {"ERR_HOST", 7},   {"ERR_COMM", 34},  {"ERR_QZR", 11},   {"STAT_TXT", 40}, {"STAT_TXT", 41}, {"STAT_TXT", 42},
        {"DISK_TXT", 256}, {"DISK_TXT", 338}, {"DISK_TXT", 339}, {"DISK_TXT", 0},  {"STAT_TXT", 25}, {"STAT_TXT", 30},
    };
    EXPECT_EQ(ScanSource(sample), expected);
}

TEST(TextCoverage, EveryRequestedTextExistsInEveryLanguage)
{
    const char* sourceDir = std::getenv("QZ_SOURCE_DIR");
    const char* appDir = std::getenv("QZ_APP_DIR");
    if (!sourceDir) sourceDir = QZ_SOURCE_ROOT;
    if (!appDir) appDir = QZ_APP_ROOT;

    std::set<Request> requests = ScanSourceTree(std::filesystem::path(sourceDir));
    ASSERT_TRUE(requests.count({"DISK_TXT", 263})) << "the scan of the sources found nothing";
    for (int16_t e : HeaderParamTextIds) {
        uint16_t u = uint16_t(e);
        requests.insert({"DISK_TXT", (u & 0x8000) ? (u & 0xFFF) : u});
    }
    for (int16_t e : FunctionFieldTextIds) requests.insert({"DISK_TXT", e});
    // SetItemTexts passes 0 for numbers it does not use.
    requests.erase({"DISK_TXT", 0});

    auto widths = Widths();
    const char* languages[] = {"ENGLISH", "DEUTSCH", "JAPAN", "ITALIEN", "SPANISCH"};
    std::string saved = TextFolder;
    for (const char* lang : languages) {
        TextFolder = std::string(appDir) + "/TEXTE_UNI/" + lang + "/";
        for (const auto& [section, number] : requests) {
            ASSERT_TRUE(widths.count(section)) << "unknown section " << section;
            char16_t buffer[256];
            uint8_t failed = 0;
            ReadTextRecord(widths[section], Utf8ToUtf16(section), int16_t(number), buffer, &failed);
            EXPECT_TRUE(!failed && buffer[0] != u'\0') << lang << "/" << section << ".TXT has no text " << number;
        }
    }
    TextFolder = saved;
}

}  // namespace
