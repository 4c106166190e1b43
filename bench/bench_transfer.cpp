// Upload and download of a whole 512-function configuration against the simulated device,
// with a link that takes 1 ms per report (the answer leaves the device 2 ms after the request:
// one request report and one answer report). Beside each run: its number of transactions and
// the lower bound (transactions x 2 ms); "ratio" is the measured time over that bound, so
// 1.0 means no waiting beyond the link's own; "cpu_share" is the CPU time of the thread that
// transfers over the measured time (1.0 = one core).
//   bench_transfer
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "DevsimServer.h"
#include "Timing.h"
#include "config/ConfigService.h"
#include "link/C_thrrcv.h"
#include "link/HidTransport.h"
#include "testsupport/ScriptedPrompts.h"
#include "texts/KonfigCfg.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

namespace {

constexpr auto kReportTime = std::chrono::milliseconds(1);

struct LinkedDevice {
    std::unique_ptr<qzsim::DeviceModel> model = std::make_unique<qzsim::DeviceModel>();
    std::unique_ptr<qzsim::DevsimServer> server;
    std::unique_ptr<C_ThrRcv> receiver;
    bool ok = false;

    explicit LinkedDevice(std::chrono::milliseconds perReport)
    {
        auto* config = model->Extension<qzsim::ConfigService>();
        for (uint16_t n = 0; n < 512; ++n) {
            std::array<uint8_t, 52> packed{};
            for (size_t i = 0; i < 12; ++i) packed[i] = uint8_t('A' + (n + i) % 26);
            packed[13] = uint8_t(n % 8);
            packed[20] = uint8_t(n);
            packed[28] = uint8_t(n % 8);
            config->Store(n, packed);
        }
        if (perReport.count() > 0) {
            qzsim::Fault late;
            late.kind = qzsim::FaultKind::Late;
            late.count = -1;
            late.delay = 2 * perReport;
            model->AddFault(late);
        }
        server = std::make_unique<qzsim::DevsimServer>(*model, qzsim::DevsimServer::DefaultSocketPath());
        if (!server->Start(nullptr)) return;
        ::setenv("QZ_DEVSIM", server->path().c_str(), 1);
        int error = 0;
        if (!UsbOpen(1, &error)) return;
        receiver = std::make_unique<C_ThrRcv>(true);
        ReceiveThread = receiver.get();
        receiver->Resume();
        ok = true;
    }
    ~LinkedDevice()
    {
        UsbClose(0, nullptr);
        ReceiveThread = nullptr;
        receiver.reset();
        server->Stop();
        HidConnected = 0;
        ::unsetenv("QZ_DEVSIM");
    }
    size_t Requests()
    {
        return model->Locked([](qzsim::DeviceModel& m) { return m.receivedMessages().size(); });
    }
};

void Run(benchmark::State& state, bool upload, std::chrono::milliseconds perReport)
{
    ScriptedPrompts prompts;  // the boxes at the end answer themselves
    LinkedDevice device(perReport);
    if (!device.ok) {
        state.SkipWithError("simulated device not available");
        return;
    }
    ErrorInfo err{};
    if (!upload && !UploadConfiguration(&err)) {
        state.SkipWithError("upload before the download failed");
        return;
    }
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    double seconds = 0, cpu = 0;
    size_t transactions = 0;
    int64_t failures = 0;
    for (auto _ : state) {
        const size_t before = device.Requests();
        const double cpuBefore = ThreadCpuSeconds();
        const Stopwatch watch;
        const int ok = upload ? UploadConfiguration(&err) : SaveConfiguration(1, 0, &err);
        seconds += watch.Seconds();
        cpu += ThreadCpuSeconds() - cpuBefore;
        transactions += device.Requests() - before;
        if (!ok) ++failures;
    }
    const double bound = double(transactions) * 2 * std::chrono::duration<double>(perReport).count();
    state.counters["transactions"] = benchmark::Counter(double(transactions), benchmark::Counter::kAvgIterations);
    state.counters["lower_bound_ms"] = benchmark::Counter(bound * 1000, benchmark::Counter::kAvgIterations);
    if (bound > 0) state.counters["ratio"] = seconds / bound;
    // The transferring thread's CPU time over the measured time (the simulated device runs in
    // threads of its own).
    if (seconds > 0) state.counters["cpu_share"] = cpu / seconds;
    state.counters["failures"] = double(failures);
}

void BM_Upload512_1msPerReport(benchmark::State& state) { Run(state, true, kReportTime); }
void BM_Download512_1msPerReport(benchmark::State& state) { Run(state, false, kReportTime); }
void BM_Upload512_NoLatency(benchmark::State& state) { Run(state, true, std::chrono::milliseconds(0)); }
void BM_Download512_NoLatency(benchmark::State& state) { Run(state, false, std::chrono::milliseconds(0)); }

}  // namespace

BENCHMARK(BM_Upload512_1msPerReport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Download512_1msPerReport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Upload512_NoLatency)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Download512_NoLatency)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    // Texts of the staged program folder, beside this program's folder.
    const char* app = std::getenv("QZ_APP_DIR");
    SetAppFolder(app ? app : QZ_STAGED_APP_DIR);
    LanguageIndex = 0;
    BuildTextFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
