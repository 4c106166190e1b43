#pragma once
// A language set in a temporary program folder, for tests of the text lookups.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "TextFileFormat.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/Texts.h"

// A temporary folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qz_texts_XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern + "/";
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program folder whose current language folder holds the given texts; AppFolder and
// TextFolder point into it while the fixture lives.
class TextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppFolder(folder_.Path());
        LanguageIndex = 0;
        BuildTextFolder();
    }
    void TearDown() override
    {
        SetAppFolder("/nonexistent/");
        LanguageIndex = 0;
        BuildTextFolder();
    }

    // Writes one section file of the current language folder.
    void WriteSection(const std::string& section, unsigned width, const std::map<int, std::u16string>& texts)
    {
        WriteBytes(TextFolder + section + ".TXT", textfile::BuildFile(width, texts));
    }

    // Texts that name their own number, e.g. "DISK_TXT 52", for numbers 0 .. last.
    void WriteNumbered(const std::string& section, unsigned width, int last)
    {
        std::map<int, std::u16string> texts;
        for (int n = 0; n <= last; ++n) texts[n] = Utf8ToUtf16(section + " " + std::to_string(n));
        WriteSection(section, width, texts);
    }

    TempFolder folder_;
};
