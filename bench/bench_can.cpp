// A HEX download through the CAN adapter libraries to the boot loader on the simulated CAN bus at
// 1 Mbit/s, where every frame takes its time on the bus: through canif_usb (and its vendor-library
// stand-in) and through canif_nt (and the dongle driver's stand-in behind the driver manager).
// The bound is the time of the frames themselves (one request and one answer per segment, 111 us
// for an 8-byte frame without stuff bits); the CPU time of the downloading thread shows what the
// wait for each answer costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "CanBusPacket.h"
#include "CanBusServer.h"
#include "CanDriver.h"
#include "DriverStandin.h"
#include "Fwldrdll.h"
#include "HexDownloadRun.h"
#include "LoaderBenchmarkRun.h"
#include "Timing.h"
#include "UsbCan.h"
#include "../fwloader/lib/testsupport/SimTransport.h"
#include "../fwloader/lib/testsupport/TestEnv.h"

namespace {

struct Result {
    double seconds = 0;
    double cpu = 0;
    double bound = 0;
};
std::map<std::string, Result> g_results;

enum class Adapter { Usb, Nt };

void CanHexDownload(benchmark::State& state, Adapter adapter)
{
    const char* name = adapter == Adapter::Usb ? "canif_usb" : "canif_nt";
    qzsim::BootLoaderServer::Options o;
    o.largeForm = false;
    o.blockSize = 7;
    fwltest::LockedBootLoader device(o);
    const std::string stem = "/tmp/qz_bench_can_" + std::to_string(getpid());
    qzsim::CanBusServer bus(stem + ".sock", 0x601, 0x581, device.Handler());
    bus.SetBitRate(1000000);
    bus.SetFrameTiming(true);
    if (bus.Start() != 0) {
        state.SkipWithError("no bus socket");
        return;
    }
    setenv(qzsim::kCanBusSocketVariable, bus.SocketPath().c_str(), 1);
    // The dongle's driver, behind the driver manager, on the same bus.
    qzsim::DriverStandin manager(stem + ".drv");
    manager.AddService("CANPLXNT");
    manager.SetCanBus(bus.SocketPath());
    if (adapter == Adapter::Nt) {
        if (manager.Start() != 0) {
            state.SkipWithError("no driver manager socket");
            return;
        }
        setenv("QZ_DRIVER_SOCKET", manager.SocketPath().c_str(), 1);
    }
    fwl::SetCanLibraryFolder(QZ_STAGED_APP_DIR);
    const short opened = adapter == Adapter::Usb ? C_SndHex::DrvInitCANPeak(8, 0) : C_SndHex::DrvInitCANDon(8, 1);
    if (opened != 0) {
        state.SkipWithError("the adapter library does not open");
        return;
    }
    fwltest::TempDir dir;
    fwltest::WriteText(dir.File("fw.hex"), fwltest::HexText(fwltest::RandomBytes(16 * 1024, 9), 0x3000));
    Result& r = g_results[name];
    for (auto _ : state) {
        const double busBefore = bus.BusMicroseconds();
        const TimedDownload run = TimeHexDownload(PROT_CANOPEN, dir.File("fw.hex"));
        r.seconds = run.seconds;
        r.cpu = run.cpu;
        r.bound = (bus.BusMicroseconds() - busBefore) * 1e-6;
        if (run.code != 0) state.SkipWithError("download failed");
    }
    state.counters["bound_s"] = r.bound;
    state.counters["cpu_s"] = r.cpu;
    C_SndHex::DrvCloseCAN();
    fwl::SetCanLibraryFolder("");
    manager.Stop();
    bus.Stop();
    unsetenv(qzsim::kCanBusSocketVariable);
    unsetenv("QZ_DRIVER_SOCKET");
}

// The simulated link alone, without the download library: request and answer frames through the
// USB adapter's stand-in, each request sent as soon as the answer to the one before has come. What
// this takes beyond the frames' bound is the simulator's and the system's, not the loader's.
void BM_LinkAloneThroughTheUsbStandin(benchmark::State& state)
{
    constexpr int kRoundTrips = 2000;
    const std::string path = "/tmp/qz_bench_can_link_" + std::to_string(getpid()) + ".sock";
    qzsim::CanBusServer bus(path, 0x601, 0x581, [](const qzsim::Frame&) { return qzsim::Frame(8, 0x60); });
    bus.SetBitRate(1000000);
    bus.SetFrameTiming(true);
    if (bus.Start() != 0) {
        state.SkipWithError("no bus socket");
        return;
    }
    setenv(qzsim::kCanBusSocketVariable, path.c_str(), 1);
    if (UsbCanInit(0x0014, 0) != 0) {
        state.SkipWithError("the stand-in does not open");
        return;
    }
    Result& r = g_results["the simulated link alone"];
    for (auto _ : state) {
        const double busBefore = bus.BusMicroseconds();
        const double cpuBefore = ThreadCpuSeconds();
        const Stopwatch watch;
        for (int i = 0; i < kRoundTrips; ++i) {
            UsbCanFrame request{};
            request.id = 0x601;
            request.length = 8;
            UsbCanWrite(&request);
            UsbCanFrame answer{};
            while (UsbCanRead(&answer) != 0) {}
        }
        r.seconds = watch.Seconds();
        r.cpu = ThreadCpuSeconds() - cpuBefore;
        r.bound = (bus.BusMicroseconds() - busBefore) * 1e-6;
    }
    UsbCanClose();
    bus.Stop();
    unsetenv(qzsim::kCanBusSocketVariable);
}
BENCHMARK(BM_LinkAloneThroughTheUsbStandin)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CanHexDownloadThroughCanifUsb(benchmark::State& state) { CanHexDownload(state, Adapter::Usb); }
void BM_CanHexDownloadThroughCanifNt(benchmark::State& state) { CanHexDownload(state, Adapter::Nt); }
BENCHMARK(BM_CanHexDownloadThroughCanifUsb)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CanHexDownloadThroughCanifNt)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (!RunLoaderBenchmarks(&argc, argv)) return 1;
    for (const auto& [name, r] : g_results) {
        if (r.bound <= 0 || r.seconds <= 0) continue;
        const char* what = name.rfind("canif_", 0) == 0 ? "CAN HEX 16 KiB at 1 Mbit/s through" : "CAN frames:";
        std::printf("%s %s: %.3f s, bound of its frames %.3f s, measured/bound = %.2f, its thread "
                    "%.3f s CPU = %.1f %% of a core\n",
                    what, name.c_str(), r.seconds, r.bound, r.seconds / r.bound, r.cpu, 100.0 * r.cpu / r.seconds);
    }
    return 0;
}
