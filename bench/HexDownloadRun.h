#pragma once
// One HEX download as the loader makes it (node 1, address 0x8000, a 15 s time-out), timed:
// the wall time and the CPU time of the calling thread, which runs the download.
#include <string>

#include "Fwldrdll.h"
#include "Timing.h"

struct TimedDownload {
    short code = 0;
    double seconds = 0;
    double cpu = 0;
};

inline TimedDownload TimeHexDownload(T_PROTOCOL protocol, const std::string& file)
{
    TimedDownload run;
    const double cpuBefore = ThreadCpuSeconds();
    const Stopwatch watch;
    C_SndHex loader(protocol, 0, 0);
    run.code = loader.HexDownload(nullptr, nullptr, 1, file.c_str(), 0x8000, 2, 0, 15, 0, 0, 1, 0, 0, -1, 0, 1);
    run.seconds = watch.Seconds();
    run.cpu = ThreadCpuSeconds() - cpuBefore;
    return run;
}
