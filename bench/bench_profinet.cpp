// The PROFINET module update of a 1 MiB image against the simulated module, with a link that
// takes 1 ms per report (each block's answer comes 2 ms after its request: the request's and
// the answer's time on the bus). Beside the measured time: the blocks of the image, the block
// requests the device received (a successful transfer had each of them answered once), and the
// bound = blocks x 2 ms (one request and one answer per block); "ratio" is the measured time
// over that bound.
//   bench_profinet
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "BoundCounters.h"
#include "MemoryMap.h"
#include "ServedDevice.h"
#include "Timing.h"
#include "system/SystemService.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "update/ProfinetUpdate.h"

namespace {

void BM_ProfinetImageOf1MiB(benchmark::State& state)
{
    TextFolder = std::string(QZ_STAGED_APP_DIR) + "/TEXTE_UNI/ENGLISH/";
    const uint8_t version[6] = {'V', 2, 2, 0, 1, 0};
    const auto bytes = qzsim::fwmap::MakeProfinetImage(version, kTpsImageCapacity);
    TpsImage image;
    image.Length = uint32_t(bytes.size());
    image.Data = bytes;
    const uint32_t blocks = TpsBlockCount(image);

    size_t requests = 0;
    double seconds = 0;
    for (auto _ : state) {
        qzsim::DeviceModel model(qzsim::MakeProfile("profinet"));
        qzsim::Fault late;
        late.kind = qzsim::FaultKind::Late;
        late.command = 0x0E;
        late.count = -1;
        late.delay = std::chrono::milliseconds(2);
        model.AddFault(late);
        ServedDevice served(model);
        if (served.error()) {
            state.SkipWithError(served.error());
            break;
        }

        ErrorInfo info;
        const Stopwatch watch;
        const int ok = DownloadTpsImage(image, &info);
        seconds = watch.Seconds();
        if (!ok) state.SkipWithError("transfer failed");
        model.Locked([&](qzsim::DeviceModel& m) {
            requests = m.Extension<qzsim::SystemService>()->profinetBlocks().size();
            if (m.Extension<qzsim::SystemService>()->profinetRestarts() != 1) state.SkipWithError("image not taken");
            return 0;
        });
    }
    const double bound = blocks * 0.002;
    state.counters["blocks"] = blocks;
    state.counters["requests"] = double(requests);
    ReportAgainstBound(state, seconds, bound);
}
BENCHMARK(BM_ProfinetImageOf1MiB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
