// Fuzz entry point: the device's answers as QZ_Config reads them. The first byte chooses the
// reader (status answers in the main loop, identity and versions, the configuration upload,
// the error buffer, parameter, block and memory answers, the scanner list from the device);
// the rest is the script of what the device answers (see link/fuzz/ScriptedDevice.h).
#include <cstddef>
#include <cstdint>

#include "link/fuzz/AnswerScenarios.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    fuzzdevice::ScriptSource script(data + 1, size - 1);
    fuzzdevice::RunScenario(data[0], script);
    return 0;
}
