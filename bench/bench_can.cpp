// A HEX download through the USB CAN adapter library canif_usb (and its vendor-library stand-in)
// to the boot loader on the simulated CAN bus at 1 Mbit/s, where every frame takes its time on
// the bus. The bound is the time of the frames themselves (one request and one answer per
// segment, 111 us for an 8-byte frame without stuff bits, up to 135 us with them); the CPU time
// of the downloading thread shows what the wait for each answer costs.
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
#include "Fwldrdll.h"
#include "LoaderBenchmarkRun.h"
#include "Timing.h"
#include "../fwloader/lib/testsupport/SimTransport.h"
#include "../fwloader/lib/testsupport/TestEnv.h"

namespace {

std::map<std::string, double> g_results;

void BM_CanHexDownloadThroughCanifUsb(benchmark::State& state)
{
    qzsim::BootLoaderServer::Options o;
    o.largeForm = false;
    o.blockSize = 7;
    fwltest::LockedBootLoader device(o);
    const std::string path = "/tmp/qz_bench_can_" + std::to_string(getpid()) + ".sock";
    qzsim::CanBusServer bus(path, 0x601, 0x581, device.Handler());
    bus.SetBitRate(1000000);
    bus.SetFrameTiming(true);
    if (bus.Start() != 0) {
        state.SkipWithError("no bus socket");
        return;
    }
    setenv(qzsim::kCanBusSocketVariable, path.c_str(), 1);
    fwl::SetCanLibraryFolder(QZ_STAGED_APP_DIR);
    if (C_SndHex::DrvInitCANPeak(8, 0) != 0) {
        state.SkipWithError("canif_usb does not open");
        return;
    }
    fwltest::TempDir dir;
    fwltest::WriteText(dir.File("fw.hex"), fwltest::HexText(fwltest::RandomBytes(16 * 1024, 9), 0x3000));
    for (auto _ : state) {
        const double busBefore = bus.BusMicroseconds();
        const double cpuBefore = ThreadCpuSeconds();
        const Stopwatch watch;
        C_SndHex loader(PROT_CANOPEN, 0, 0);
        const short code = loader.HexDownload(nullptr, nullptr, 1, dir.File("fw.hex").c_str(), 0x8000, 2, 0, 15, 0, 0,
                                              1, 0, 0, -1, 0, 1);
        g_results["seconds"] = watch.Seconds();
        g_results["cpu"] = ThreadCpuSeconds() - cpuBefore;
        g_results["bound"] = (bus.BusMicroseconds() - busBefore) * 1e-6;
        if (code != 0) state.SkipWithError("download failed");
    }
    state.counters["bound_s"] = g_results["bound"];
    state.counters["cpu_s"] = g_results["cpu"];
    C_SndHex::DrvCloseCAN();
    fwl::SetCanLibraryFolder("");
    bus.Stop();
    unsetenv(qzsim::kCanBusSocketVariable);
}
BENCHMARK(BM_CanHexDownloadThroughCanifUsb)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (!RunLoaderBenchmarks(&argc, argv)) return 1;
    if (g_results.count("seconds") && g_results["bound"] > 0)
        std::printf("CAN HEX 16 KiB at 1 Mbit/s: %.3f s, bound of its frames %.3f s, measured/bound = %.2f, "
                    "CPU %.3f s (%.0f %% of the download)\n",
                    g_results["seconds"], g_results["bound"], g_results["seconds"] / g_results["bound"],
                    g_results["cpu"], 100.0 * g_results["cpu"] / g_results["seconds"]);
    return 0;
}
