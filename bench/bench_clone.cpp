// Clone creation of the demo device through the program's own path (the command of the menu
// with the real progress window, headless), with a link that takes 1 ms per report. Beside the
// measured time: the device's transactions (its messages and the loader frames of the flash
// configuration run), its restarts, and the bound = transactions x 2 ms + restarts x the time
// the device is off the bus; "ratio" is the measured time over that bound, "cpu_share" the CPU
// time of the program and its loader run over the measured time.
//   QT_QPA_PLATFORM=offscreen bench_clone
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <filesystem>

#include "BenchFolder.h"
#include "BoundCounters.h"
#include "FirmwareDevice.h"
#include "ServedDevice.h"
#include "Timing.h"
#include "clone/CloneCommands.h"
#include "main/UDlg_Progress.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "transfer/ProgressWindow.h"

namespace fs = std::filesystem;

namespace {

void BM_CloneCreationOfTheDemoDevice(benchmark::State& state)
{
    const fs::path staged(QZ_STAGED_APP_DIR), demo = staged.parent_path() / "demo";
    const BenchFolder bench("qz_bench_clone");
    const fs::path& folder = bench.path();
    fs::copy(demo, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    SetAppFolder(folder.string() + "/");
    TextFolder = staged.string() + "/TEXTE_UNI/ENGLISH/";

    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    TDlg_ProgressBar window(&owner);
    ProgressWindow* previous = SetProgressWindow(&window);
    CloneServices.AskComment = [](const std::u16string&, std::u16string& comment) {
        comment = u"bench";
        return true;
    };

    unsigned transactions = 0, restarts = 0;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        qzsim::DeviceModel model(qzsim::MakeProfile("demo"));
        qzsim::FirmwareDeviceOptions options;
        options.answerDelay = std::chrono::milliseconds(2);
        auto device = qzsim::FirmwareDevice::Install(model, options);
        qzsim::Fault late;
        late.kind = qzsim::FaultKind::Late;
        late.count = -1;
        late.delay = std::chrono::milliseconds(2);
        model.AddFault(late);
        ServedDevice served(model);
        if (served.error()) {
            state.SkipWithError(served.error());
            break;
        }
        ScriptedPrompts prompts;
        prompts.Answer(MsgResult::Ok);
        prompts.AnswerFile((folder / "QZ9_Clones/Bench.clns").string());
        const size_t before = model.Locked([](qzsim::DeviceModel& m) { return m.receivedMessages().size(); });
        const Stopwatch watch;
        const double cpuBefore = ProcessCpuSeconds() + ChildrenCpuSeconds();
        M_CreateCloneClick();
        seconds = watch.Seconds();
        cpu = ProcessCpuSeconds() + ChildrenCpuSeconds() - cpuBefore;
        if (!fs::exists(folder / "QZ9_Clones/Bench.clns")) state.SkipWithError("no clone file");
        transactions = unsigned(model.Locked(
            [&](qzsim::DeviceModel& m) { return m.receivedMessages().size() - before + device->bootLoader().frames; }));
        restarts = device->restarts();
    }
    const double bound = transactions * 0.002 + restarts * 0.3;
    state.counters["transactions"] = transactions;
    state.counters["restarts"] = restarts;
    ReportAgainstBound(state, seconds, bound, cpu);
    SetProgressWindow(previous);
    CloneServices = {};
}
BENCHMARK(BM_CloneCreationOfTheDemoDevice)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
