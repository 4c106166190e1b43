// Fuzz entry point: the logic container (QZ9_Logic/Logic_*.bin) as the firmware update reads
// it, for a device of each type that has a section in it and for one that has none.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzScratch.h"
#include "link/DeviceMessage.h"
#include "link/fuzz/AnswerScenarios.h"
#include "link/fuzz/ScriptedDevice.h"
#include "texts/DatenPfad.h"
#include "update/LogicContainer.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdevice::ResetProgramState();
    SetAppFolder(FuzzScratchFolder());
    WriteFuzzFile("QZ9_Logic/Logic_1.bin", data, size);
    for (uint8_t type : {0x10, 0x20, 0x21, 0x22, 0x23, 0x24, 0x41, 0x30}) {
        // The device answers the read of its type (parameter 28).
        const uint8_t answer[] = {10, 0, kStartMark, 0x03, 6, 28, 0, type, 0, 0, 0};
        fuzzdevice::ScriptSource device(answer, sizeof answer);
        fuzzdevice::Attach(&device);
        uint32_t offset = 0, length = 0;
        int major = -1, minor = -1;
        const int code =
            ReadLogicContainer(FuzzScratchFolder() + "QZ9_Logic/Logic_1.bin", offset, length, major, minor);
        fuzzdevice::Attach(nullptr);
        Require(code == 0 || code == 44 || code == 45 || code == 46 || code == 48);
        Require((code == 48) == (LogicSectionIndex(type) < 0));
        if (code != 0) continue;
        // The section found lies within the file, behind the markers and its header.
        Require(offset >= 8 && uint64_t(offset) + length <= size);
        Require(major >= 0 && major <= 255 && minor >= 0 && minor <= 255);
    }
    return 0;
}
