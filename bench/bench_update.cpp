// The firmware update of the demo images (boot loader, firmware, logic) against the simulated
// device, with a link that takes 1 ms per report. Beside the measured time: the loader frames
// exchanged, the device's restarts, and the bound = frames x 2 ms + restarts x the time the
// device is off the bus; "ratio" is the measured time over that bound, so the excess shows the
// waiting between runs and stages that has no cause in the device. "cpu_share" is the CPU time of
// the program and its loader runs over the measured time (1.0 = one core).
//   bench_update
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "BenchFolder.h"
#include "BoundCounters.h"
#include "ChildProcess.h"
#include "FirmwareDevice.h"
#include "ServedDevice.h"
#include "Timing.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "update/FirmwareUpdate.h"

namespace fs = std::filesystem;

namespace {

void BM_FirmwareUpdateOfTheDemoImages(benchmark::State& state)
{
    const fs::path staged(QZ_STAGED_APP_DIR), demo = staged.parent_path() / "demo";
    const BenchFolder bench("qz_bench_update");
    const fs::path& folder = bench.path();
    for (const char* f : {"fwldr32", "libFwldrdll.so"}) fs::copy_file(staged / f, folder / f);
    for (const char* d : {"QZ9_FirmLoad", "QZ9_FSW", "QZ9_Logic"})
        fs::copy(demo / d, folder / d, fs::copy_options::recursive);
    SetAppFolder(folder.string());
    TextFolder = staged.string() + "/TEXTE_UNI/ENGLISH/";

    unsigned frames = 0, restarts = 0;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        qzsim::DeviceModel model(qzsim::MakeProfile("demo"));
        qzsim::FirmwareDeviceOptions options;
        options.answerDelay = std::chrono::milliseconds(2);
        auto device = qzsim::FirmwareDevice::Install(model, options);
        ServedDevice served(model);
        if (served.error()) {
            state.SkipWithError(served.error());
            break;
        }

        ScriptedPrompts prompts;
        prompts.Answer(MsgResult::Ok);
        prompts.Answer(MsgResult::Yes);
        prompts.AnswerFile((folder / "QZ9_FSW/F619_118.HEX").string());
        prompts.Answer(MsgResult::Yes);
        const Stopwatch watch;
        const double cpuBefore = ProcessCpuSeconds() + ChildrenCpuSeconds();
        FSWUpdate1Click();
        seconds = watch.Seconds();
        cpu = ProcessCpuSeconds() + ChildrenCpuSeconds() - cpuBefore;
        if (prompts.shown.empty() || prompts.shown.back().text != DiskText(452, false)) {
            for (const auto& s : prompts.shown) std::fprintf(stderr, "%s\n", Utf16ToUtf8(s.text).c_str());
            state.SkipWithError("update failed");
        }
        frames = model.Locked([&](qzsim::DeviceModel&) { return device->bootLoader().frames; });
        restarts = device->restarts();
    }
    const double bound = frames * 0.002 + restarts * 0.3;
    state.counters["frames"] = frames;
    state.counters["restarts"] = restarts;
    ReportAgainstBound(state, seconds, bound, cpu);
}
BENCHMARK(BM_FirmwareUpdateOfTheDemoImages)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
