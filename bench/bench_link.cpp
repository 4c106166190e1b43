// Parameter reads through the whole link (queue-less transaction, receive thread, socket,
// simulated device) against the raw report round trip on the same socket.
//   bench_link                      in-process simulator and a qz_devsim child process
// Each benchmark runs 1000 transactions; "Time" and "CPU" are per transaction (CPU of the
// calling thread); process_cpu_per_op adds every thread of the process, so a waiting loop that
// spins shows up there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DevsimServer.h"
#include "HidPlatform.h"
#include "Timing.h"
#include "link/C_thrrcv.h"
#include "link/DeviceCommands.h"
#include "link/HidTransport.h"
#include "testsupport/DevsimProcess.h"

namespace {

std::string DevsimProgram()
{
    char self[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return (std::filesystem::path(std::string(self, size_t(n > 0 ? n : 0))).parent_path().parent_path() / "app" /
            "qz_devsim")
        .string();
}

// A served device: in this process, or qz_devsim as a child.
struct Device {
    std::unique_ptr<qzsim::DeviceModel> model;
    std::unique_ptr<qzsim::DevsimServer> server;
    std::unique_ptr<DevsimProcess> child;
    std::string socket;

    explicit Device(bool separateProcess)
    {
        if (!separateProcess) {
            model = std::make_unique<qzsim::DeviceModel>();
            server = std::make_unique<qzsim::DevsimServer>(*model, qzsim::DevsimServer::DefaultSocketPath());
            if (server->Start(nullptr)) socket = server->path();
            return;
        }
        child = std::make_unique<DevsimProcess>(DevsimProgram(), std::vector<std::string>{});
        socket = child->socket();
    }
    ~Device()
    {
        if (server) server->Stop();
    }
};

void ParameterReads(benchmark::State& state, bool separateProcess)
{
    Device device(separateProcess);
    if (device.socket.empty()) {
        state.SkipWithError("simulator not available");
        return;
    }
    ::setenv("QZ_DEVSIM", device.socket.c_str(), 1);
    int error = 0;
    if (!UsbOpen(1, &error)) {
        state.SkipWithError("link not opened");
        return;
    }
    C_ThrRcv receiver(true);
    ReceiveThread = &receiver;
    receiver.Resume();
    const double cpu0 = ProcessCpuSeconds();
    int64_t failures = 0;
    for (auto _ : state) {
        ErrorInfo e{};
        int32_t value = 0;
        if (!ReadDeviceParameter(28, 4, &value, &e)) ++failures;
        benchmark::DoNotOptimize(value);
    }
    const double cpu = ProcessCpuSeconds() - cpu0;
    state.counters["process_cpu_per_op"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["failures"] = double(failures);
    UsbClose(0, nullptr);
    ReceiveThread = nullptr;
    HidConnected = 0;
    ::unsetenv("QZ_DEVSIM");
}

void BM_ParameterRead_InProcessSimulator(benchmark::State& state) { ParameterReads(state, false); }
void BM_ParameterRead_DevsimProcess(benchmark::State& state) { ParameterReads(state, true); }

// Request and answer reports on the device's socket without the link: one write and one
// blocking read each. `delay` is the device's modelled answer delay; with one, the mean time
// beyond it per answer is reported as "overshoot_us".
void RawRoundTrips(benchmark::State& state, const Device& device, std::chrono::microseconds delay)
{
    if (device.socket.empty()) {
        state.SkipWithError("simulator not available");
        return;
    }
    int error = 0;
    auto dev = qzplatform::OpenHidDevice("devsim:" + device.socket, qzplatform::HidAccess::ReadWrite, &error);
    if (!dev) {
        state.SkipWithError("open failed");
        return;
    }
    uint8_t request[65] = {0, 63, 0, 0xBB, 0x23, 2, 28, 0};
    uint8_t answer[65];
    const double cpu0 = ProcessCpuSeconds();
    double beyond = 0;
    for (auto _ : state) {
        const Stopwatch watch;
        dev->Write(request, sizeof request, &error);
        size_t got = 0;
        dev->Read(answer, sizeof answer, 10000, &got, &error);
        beyond += watch.Seconds() - std::chrono::duration<double>(delay).count();
        benchmark::DoNotOptimize(answer);
    }
    if (delay.count() > 0)
        state.counters["overshoot_us"] = benchmark::Counter(beyond * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["process_cpu_per_op"] =
        benchmark::Counter(ProcessCpuSeconds() - cpu0, benchmark::Counter::kAvgIterations);
}

// The same request and answer as the parameter reads, without the link.
void BM_RawReportPingPong(benchmark::State& state)
{
    const Device device(state.range(0) != 0);
    RawRoundTrips(state, device, {});
}

// The simulator's modelled answer delay alone: the raw round trip of a request whose answer the
// device sends 2 ms late. "overshoot_us" is the mean time beyond those 2 ms per answer, which
// the simulator should keep to a few microseconds besides the socket's own round trip
// (BM_RawReportPingPong/0).
void BM_DelayedAnswerOvershoot(benchmark::State& state)
{
    constexpr auto kDelay = std::chrono::milliseconds(2);
    const Device device(false);
    qzsim::Fault late;
    late.kind = qzsim::FaultKind::Late;
    late.count = -1;
    late.delay = kDelay;
    device.model->AddFault(late);
    RawRoundTrips(state, device, kDelay);
}

}  // namespace

BENCHMARK(BM_RawReportPingPong)->Arg(0)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParameterRead_InProcessSimulator)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawReportPingPong)->Arg(1)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParameterRead_DevsimProcess)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DelayedAnswerOvershoot)->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
