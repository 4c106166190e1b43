// Fuzz entry point: arbitrary bytes as the content of a configuration file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/ConfigFile.h"
#include "config/ConfigImage.h"
#include "config/FunctionRows.h"
#include "config/ImageChecks.h"
#include "testsupport/SilentPrompts.h"
#include "texts/Prompts.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SilentPrompts prompts;
    SetPrompts(&prompts);

    ErrorInfo error{};
    const int result = LoadConfigBytes(data, size, &error);
    Require(result == 0 || result == 1);
    if (result == 1) {
        // A loaded configuration is complete: saved copy, rows and no pending error.
        Require(error.code == 0);
        Require(std::memcmp(&SavedImage, &CurrentImage, sizeof CurrentImage) == 0);
        size_t used = 0;
        for (const FunctionRecord& r : CurrentImage.Functions) used += r.Used != 0;
        Require(FunctionRows.size() == used);
        for (int n = 0; n < FUNCTION_RECORD_COUNT; ++n)
            if (FunctionRowIndex[n] >= 0) Require(GetRowFunctionNumber(FunctionRowIndex[n]) == n);
        // Every index the function list shows or a download sends lies where the program puts it.
        Require(CheckStoredIndexes(CurrentImage) == 1);
    } else {
        Require(error.code != 0 && error.section == ERR_HOST);
    }
    return 0;
}
