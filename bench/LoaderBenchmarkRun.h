#pragma once
// The run of the download library's benchmarks: Google Benchmark reads its arguments and runs
// every benchmark asked for, with the library's progress texts kept out of the report.
#include <benchmark/benchmark.h>

#include "../fwloader/lib/testsupport/TestEnv.h"

// False when an argument is not one of Google Benchmark's (it says which); nothing is run then.
inline bool RunLoaderBenchmarks(int* argc, char** argv)
{
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
    fwltest::RecordingConsole quiet;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}
