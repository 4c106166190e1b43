// Generates the language text files from the readable sources.
//
//   qz_textgen <source folder> <output folder>
//
// The source folder holds one folder per section (DISK_TXT, STAT_TXT, ERR_HOST, ERR_COMM,
// ERR_QZR, STAT_QZR) with any number of *.tsv files: UTF-8, one row per text,
//   number TAB English TAB Deutsch TAB Japanese TAB Italiano TAB Español
// and "#" starting a comment line. The output folder receives <LANGUAGE>/<SECTION>.TXT
// for the five language folders. Any fault in a source stops the generation with
// "file:line: error: ..." on the standard error output and exit code 1.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TextFileFormat.h"
#include "texts/Utf8Decode.h"

namespace fs = std::filesystem;

namespace {

// The name serves both as the source folder and as the stem of the output file. The width counts
// UTF-16 units, not characters.
struct Section {
    const char* name;
    unsigned width;
};
// A width fixes where each record lies, so changing one moves every record after the first. With
// width 50 a record takes 57 units or 114 bytes, and number 3 starts at byte 2 + 3 * 114 = 344.
constexpr Section kSections[] = {{"DISK_TXT", 50}, {"STAT_TXT", 120}, {"ERR_HOST", 80},
                                 {"ERR_COMM", 80}, {"ERR_QZR", 80},   {"STAT_QZR", 80}};
// The order is that of the source columns: cell 1 + l of a row goes to kLanguages[l]. Reordering
// one without the other puts texts in the wrong language.
constexpr const char* kLanguages[] = {"ENGLISH", "DEUTSCH", "JAPAN", "ITALIEN", "SPANISCH"};
constexpr int kLanguageCount = 5;

struct Origin {
    std::string file;
    int line;
};

// The origin stays with the row so that a later conflicting row can name the place of the first.
struct Row {
    std::u16string texts[kLanguageCount];
    Origin origin;
};

// Set by Error and looked at only after all sources are read, so one run reports the faults of
// every section.
bool failed = false;

void Error(const Origin& at, const std::string& message)
{
    std::cerr << at.file << ":" << at.line << ": error: " << message << "\n";
    failed = true;
}

// Strict UTF-8 decoding; false on malformed input.
bool DecodeUtf8(const std::string& s, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const size_t n = qzutf::DecodeUtf8At(s, i, cp);
        // Stopping at 0 also keeps the loop from standing still, since i advances by the bytes
        // decoded.
        if (n == 0) return false;
        qzutf::AppendUtf16(out, cp);
        i += n;
    }
    return true;
}

// Empty cells are kept, so a missing text does not shift the columns after it: "5", tab, tab, "b"
// gives "5", "" and "b". A trailing tab yields a last empty cell, and an empty line one empty
// cell.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return cells;
}

// Checks one text of a row; reports and returns false when it cannot be stored.
bool CheckText(const Origin& at, const char* language, const std::u16string& text, unsigned width)
{
    std::string lang(language);
    if (text.empty()) {
        Error(at, "the text for " + lang + " is missing");
        return false;
    }
    // A character beyond U+FFFF takes two units. A text of exactly the width is allowed:
    // AppendRecord then writes no end mark in the field, and the closing "|" follows directly.
    if (text.size() > width) {
        Error(at, "the " + lang + " text has " + std::to_string(text.size()) + " units, the section holds " +
                      std::to_string(width));
        return false;
    }
    for (char16_t u : text) {
        if (u == u'|' || u == 0) {
            Error(at, "the " + lang + " text holds \"|\" or a zero character, which would end it early");
            return false;
        }
        // Both bytes of a unit are checked, not just the character: U+010D is caught by its low
        // byte and U+0D05 by its high byte.
        if ((u & 0xFF) == 0x0D || (u & 0xFF) == 0x1A || (u >> 8) == 0x0D || (u >> 8) == 0x1A) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
            Error(at, "the " + lang + " text holds " + buf +
                          ", whose UTF-16 bytes contain 0x0D or 0x1A (choose another character)");
            return false;
        }
    }
    return true;
}

// Adds the rows of one file to those of its section. A bad row is reported and left out, and
// reading goes on, so all faults of a file appear together.
void ReadSource(const fs::path& file, unsigned width, std::map<int, Row>& rows)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Error({file.string(), 0}, "cannot be read");
        return;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        Origin at{file.string(), lineNo};
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The mark has to go before the tests below, or it would hide a "#" or become part of the
        // first number.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells = SplitTabs(line);
        if (cells.size() != 1 + kLanguageCount) {
            Error(at, "expected a number and " + std::to_string(kLanguageCount) + " texts separated by tabs, found " +
                          std::to_string(cells.size()) + " cells (a language is missing)");
            continue;
        }
        const std::string& num = cells[0];
        // The limit of five digits is tested before std::stoi runs, so the value is at most 99999
        // and the conversion cannot overflow. Leading zeros pass: "007" is number 7.
        if (num.empty() || num.size() > 5 ||
            !std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(num) > 32767) {
            Error(at, "\"" + num + "\" is not a text number from 0 to 32767");
            continue;
        }
        int number = std::stoi(num);
        Row row;
        row.origin = at;
        bool ok = true;
        for (int l = 0; l < kLanguageCount; ++l) {
            if (!DecodeUtf8(cells[1 + l], row.texts[l])) {
                Error(at, std::string("the ") + kLanguages[l] + " text is not valid UTF-8");
                ok = false;
                continue;
            }
            // CheckText stands on the left of && so that it runs even when ok is already false and
            // every language gets its report.
            ok = CheckText(at, kLanguages[l], row.texts[l], width) && ok;
        }
        if (!ok) continue;
        // The first row of a number is kept. A repeat with the same five texts is accepted
        // silently, in this file or another; a differing one is an error.
        auto it = rows.find(number);
        if (it == rows.end()) {
            rows.emplace(number, row);
            continue;
        }
        bool same = true;
        for (int l = 0; l < kLanguageCount; ++l) same = same && it->second.texts[l] == row.texts[l];
        if (!same)
            Error(at, "text " + std::to_string(number) + " differs from the one in " + it->second.origin.file + ":" +
                          std::to_string(it->second.origin.line));
    }
}

// Writes a temporary file beside the target and then renames it, so a failed write leaves the
// previous target as it was.
bool WriteFileAtomically(const fs::path& target, const std::string& bytes)
{
    fs::path temp = target;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last bytes. Done here, a failure shows in the stream's state; in the
        // destructor it would go unnoticed.
        out.close();
        if (!out) return false;
    }
    std::error_code ec;
    // The overload with an error code reports a failure through the return value where the other
    // would throw.
    fs::rename(temp, target, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: qz_textgen <source folder> <output folder>\n";
        // Wrong usage has its own exit code, apart from 1 for faults in the sources or in writing.
        return 2;
    }
    fs::path source = argv[1];
    fs::path output = argv[2];

    std::map<std::string, std::map<int, Row>> bySection;
    for (const Section& section : kSections) {
        auto& rows = bySection[section.name];
        fs::path folder = source / section.name;
        // A missing folder is no error: the section stays empty and its files hold just the
        // byte-order mark.
        if (!fs::is_directory(folder)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".tsv") files.push_back(entry.path());
        // A directory is listed in no set order. Sorting keeps the messages, and which file counts
        // as the first origin of a number, the same from run to run.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) ReadSource(f, section.width, rows);
    }
    // Comes before any output, so a faulty source leaves the existing files untouched.
    if (failed) return 1;

    for (int l = 0; l < kLanguageCount; ++l) {
        fs::path folder = output / kLanguages[l];
        std::error_code ec;
        // The error is not examined here; a folder that could not be made shows up as a failed
        // write below.
        fs::create_directories(folder, ec);
        for (const Section& section : kSections) {
            std::map<int, std::u16string> texts;
            for (const auto& [number, row] : bySection[section.name]) texts[number] = row.texts[l];
            fs::path target = folder / (std::string(section.name) + ".TXT");
            // Files are replaced one by one, so those written before a failure stay in place.
            if (!WriteFileAtomically(target, textfile::BuildFile(section.width, texts))) {
                std::cerr << target.string() << ": error: cannot be written\n";
                return 1;
            }
        }
    }
    return 0;
}
