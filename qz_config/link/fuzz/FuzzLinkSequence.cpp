// Fuzz entry point: the main loop's link driven by the input's bytes as the choices of a run of
// user presses, device faults, gaps and other devices (see link/fuzz/LinkSequence.h); a broken
// rule aborts with its message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "link/fuzz/LinkSequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    linkseq::ByteChoices choices(data, size);
    const std::string broken = linkseq::RunLinkSequence(choices, 100000);
    if (!broken.empty()) {
        std::fprintf(stderr, "%s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
