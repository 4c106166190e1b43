#pragma once
// The figures a benchmark prints beside the bound of its link: the bound, the measured time,
// their ratio and, where measured, the CPU time over the measured time (1.0 = one core).
#include <benchmark/benchmark.h>

inline void ReportAgainstBound(benchmark::State& state, double seconds, double bound, double cpu = -1)
{
    state.counters["bound_s"] = bound;
    state.counters["measured_s"] = seconds;
    state.counters["ratio"] = bound > 0 ? seconds / bound : 0;
    if (cpu >= 0) state.counters["cpu_share"] = seconds > 0 ? cpu / seconds : 0;
}
