// The files the program reads at its fixed places (its settings, the language texts, the scanner
// list, the support-mode codes) replaced by something that is no ordinary file: a FIFO without a
// writer, a link to /dev/zero, a directory, a file far larger than such a file ever is. Each read
// ends at once with what the program does for that file when it is missing or unreadable, and the
// program starts.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "MainFixture.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"
#include "main/ServiceCodes.h"
#include "scanner/ScannerList.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

namespace {

namespace fs = std::filesystem;

enum class Odd { Directory, OverLong, LinkToDevZero, FifoWithoutWriter };

const char* Name(Odd odd)
{
    switch (odd) {
    case Odd::Directory: return "a directory";
    case Odd::OverLong: return "a regular file over the bound";
    case Odd::LinkToDevZero: return "a link to /dev/zero";
    case Odd::FifoWithoutWriter: return "a FIFO without a writer";
    }
    return "";
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Puts `odd` in place of the file at `path`. An over-long file is the usual content followed by
// empty lines up to one byte over `bound`: its every line is one the reader would take.
void MakeOdd(const std::string& path, Odd odd, const std::string& usual, size_t bound)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    switch (odd) {
    case Odd::Directory: ASSERT_TRUE(fs::create_directory(path)); break;
    case Odd::OverLong: {
        std::string bytes = usual;
        bytes.resize(bound + 1, '\n');
        WriteAll(path, bytes);
        break;
    }
    case Odd::LinkToDevZero: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); break;
    case Odd::FifoWithoutWriter: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    }
}

class OddFiles : public MainFixture {
protected:
    bool WithDevice() override { return false; }

    std::string TextFile() const { return appDir + "/TEXTE_UNI/ENGLISH/DISK_TXT.TXT"; }
    std::string KonfigFile() const { return appDir + "/Konfig.Cfg"; }
};

TEST_F(OddFiles, EachFileReadAtStartIsTakenOnlyAsARegularFileOfBoundedSize)
{
    const std::string scannerList = ReadAll(appDir + "/SCANNER.LST");
    const std::string textFile = ReadAll(TextFile());
    ASSERT_FALSE(scannerList.empty());
    ASSERT_FALSE(textFile.empty());
    struct Row {
        const char* file;            // below the program folder
        std::string usual;           // what an ordinary file holds
        size_t bound;                // the longest file that is read
        std::function<void()> read;  // reads the file as the program does and checks the outcome
    };
    const Row rows[] = {
        {"Konfig.Cfg", "L:2\r\nM:2\r\n", kKonfigCfgMaxBytes,
         [&] {
             // The settings stay as without a file: English, mode 3, nothing shown.
             LanguageIndex = 3;
             KonfigM = 2;
             EXPECT_EQ(ReadKonfigCfg(), 0);
             EXPECT_EQ(LanguageIndex, 0);
             EXPECT_EQ(KonfigM, 3);
             EXPECT_EQ(TextFolder, appDir + "/TEXTE_UNI/ENGLISH/");
             EXPECT_TRUE(prompts->shown.empty());
         }},
        {"TEXTE_UNI/ENGLISH/DISK_TXT.TXT", textFile, kLanguageTextFileMaxBytes,
         [&] {
             // A text that cannot be read is the text of a missing record; nothing is shown.
             ForgetTextFiles();
             EXPECT_EQ(DiskText(1, false), TEXT_NOT_FOUND);
             EXPECT_TRUE(prompts->shown.empty());
         }},
        {"SCANNER.LST", scannerList, kScannerListMaxBytes,
         [&] {
             // Offline the list comes from the file: one box says that it cannot be read.
             CurrentDataPath.SourceKind = SOURCE_FILE;
             std::vector<std::u16string> list;
             ErrorInfo error{};
             EXPECT_EQ(BuildScannerList(list, &error), 0);
             ASSERT_EQ(prompts->shown.size(), 1u);
             EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
             EXPECT_EQ(prompts->shown[0].text, DiskText(177, false));
         }},
        {"ServiceCodes.cfg", "; access codes\n", kServiceCodeFileMaxBytes,
         [&] {
             // No code matches, and the file is named as one that cannot be read.
             ResetServiceCodeState();
             EXPECT_EQ(MatchServiceCode("any-code"), 0);
             ASSERT_EQ(prompts->shown.size(), 1u);
             EXPECT_EQ(prompts->shown[0].text,
                       FormatText(SectionText(130, u"ERR_HOST", 80), {Utf8ToUtf16(ServiceCodeFile())}));
         }},
    };
    // Kind by kind, so that a reader that blocks or spins on one kind has shown the others first.
    for (Odd odd : {Odd::Directory, Odd::OverLong, Odd::LinkToDevZero, Odd::FifoWithoutWriter}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.file) + " as " + Name(odd));
            const std::string path = appDir + "/" + row.file;
            MakeOdd(path, odd, row.usual, row.bound);
            prompts->Clear();
            row.read();
            // The ordinary file again for the next kind.
            fs::remove_all(path);
            WriteAll(path, row.usual);
            ForgetTextFiles();
        }
    }
}

TEST_F(OddFiles, TheProgramStartsWithAnOddSettingsOrLanguageFile)
{
    struct Case {
        std::string path;
        Odd odd;
    } cases[] = {
        {KonfigFile(), Odd::FifoWithoutWriter},
        {KonfigFile(), Odd::LinkToDevZero},
        {TextFile(), Odd::FifoWithoutWriter},
        {TextFile(), Odd::OverLong},
    };
    const std::string textFile = ReadAll(TextFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " as " + Name(c.odd));
        EndFormsForANewStart();
        // An over-long language file holds every text of the usual one.
        MakeOdd(c.path, c.odd, textFile, kLanguageTextFileMaxBytes);
        prompts->Clear();
        bool started = false;
        EXPECT_EQ(RunQzConfig(TestApp(), false, &started), 0);
        EXPECT_TRUE(started);
        ASSERT_NE(Frm_Main, nullptr);
        Frm_Main->Timer1.stop();
        EXPECT_TRUE(Frm_Main->isVisible());
        // Neither file shows a message when it is missing, and neither does when it is odd.
        EXPECT_TRUE(prompts->shown.empty());
        EXPECT_EQ(LanguageIndex, 0);
        const std::u16string caption = c.path == TextFile() ? std::u16string(TEXT_NOT_FOUND) : DiskText(1, false);
        EXPECT_EQ(Frm_Main->File1->title(), ToQString(caption));
        if (c.path == TextFile()) {
            // Every menu shows the mark of a missing text, none is left empty.
            EXPECT_EQ(Frm_Main->Setup1->title(), ToQString(caption));
            EXPECT_EQ(Frm_Main->Options1->title(), ToQString(caption));
        }
        fs::remove_all(c.path);
        if (c.path == TextFile()) WriteAll(c.path, textFile);
        ForgetTextFiles();
    }
}

}  // namespace
