// Fuzz entry point: the scanner files of QZ_Config. The input is read as the program folder's
// SCANNER.LST (the offline scanner list) and as a scanner set file chosen for a user set.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "link/fuzz/AnswerScenarios.h"
#include "scanner/ScannerList.h"
#include "scanner/ScannerSetTransfer.h"
#include "scanner/ScannerState.h"
#include "texts/DatenPfad.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

void ReadScannerList()
{
    CurrentDataPath.SourceKind = SOURCE_FILE;
    std::vector<std::u16string> list;
    ErrorInfo error{};
    const int enough = BuildScannerList(list, &error);
    Require(error.code == 0);
    Require(enough == (ScannerTypeCount >= 5 ? 1 : 0));
    Require(list.size() >= ScannerTypeCount);
    // Every entry's scanner code leads back to the entry, and no name breaks a line.
    for (int32_t i = 0; i < int32_t(list.size()); ++i) {
        ScannerIsLinear(i);
        Require(ScannerCodeToIndex(ScannerIndexToCode(i)) == i);
        for (char16_t c : list[size_t(i)]) Require(c != u'\n');
    }
}

void ReadSetFile(const std::string& path, size_t size)
{
    CurrentDataPath.FilePath = path;
    ErrorInfo error{};
    const int read = LoadScannerFile(&error);
    Require(read == (size == kScannerSetBytes ? 1 : 0));
    Require(ScannerSet.Name().size() < kScannerNameBytes);
    Require(CurrentDataPath.BaseName.size() < 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdevice::ResetProgramState();
    SetAppFolder(FuzzScratchFolder());
    WriteFuzzFile("SCANNER.LST", data, size);
    ReadScannerList();
    ReadSetFile(WriteFuzzFile("CD_DATA/FUZZ.SP", data, size), size);
    return 0;
}
