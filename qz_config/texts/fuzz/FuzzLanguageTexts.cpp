// Fuzz entry point: the language files of QZ_Config. The input is every section file of the
// language folder (DISK_TXT, STAT_TXT and the error sections) and the program's settings file
// Konfig.Cfg; every record that the input reaches is looked up and used as the program uses
// it: captions, messages with their "~" and "\", error messages, and texts with placeholders.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "link/fuzz/AnswerScenarios.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

size_t Length(const char16_t* text)
{
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// The records of a section that the file reaches (at most a few hundred).
int Reach(size_t size, uint8_t width) { return int(std::min<size_t>(size / (2u * (width + 7u)) + 1, 400)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdevice::ResetProgramState();
    SetAppFolder(FuzzScratchFolder());
    WriteFuzzFile("Konfig.Cfg", data, size);
    Require(ReadKonfigCfg() == 1);
    Require(LanguageIndex >= 0 && LanguageIndex <= 4);
    Require(KonfigM == 2 || KonfigM == 3);
    Require(TextFolder.rfind(AppFolder, 0) == 0);
    for (const char* section : {"DISK_TXT", "STAT_TXT", "ERR_HOST", "ERR_COMM", "ERR_QZR", "STAT_QZR"})
        WriteFuzzFile(TextFolder.substr(AppFolder.size()) + section + ".TXT", data, size);
    ForgetTextFiles();

    for (int n = -1; n < Reach(size, DISK_TXT_WIDTH); ++n) {
        Require(Length(GetDiskText(int16_t(n), false)) <= DISK_TXT_WIDTH);
        Require(Length(GetDiskText(int16_t(n), true)) <= DISK_TXT_WIDTH);
    }
    for (int n = -1; n < Reach(size, STAT_TXT_WIDTH); ++n) {
        const std::u16string text = StatText(int16_t(n));
        Require(text.size() <= STAT_TXT_WIDTH);
        FormatText(text, {n, u"name", 7u, -123456789});
        std::u16string joined;
        JoinStatTexts(joined, 3, int16_t(n), int16_t(n + 1), int16_t(n + 2));
    }
    for (int n = -1; n < Reach(size, ERR_TXT_WIDTH); ++n) {
        for (int16_t section : {int16_t(ERR_HOST), int16_t(ERR_COMM), int16_t(ERR_QZR)}) {
            ErrorInfo info{};
            info.code = n;
            info.kind = n & 1 ? KIND_WARNING : KIND_ERROR;
            info.section = section;
            info.mode = int16_t(n & 2 ? 1 : 0);
            info.parameter = n * 3;
            ErrorParamIndex = n % 80 - 5;
            ErrorEntryNumber = n;
            Require(BuildErrorMessage(info).size() <= 255);
            char16_t shown[256] = {};
            ShowError(info, shown);
            Require(Length(shown) <= 255);
        }
    }
    return 0;
}
