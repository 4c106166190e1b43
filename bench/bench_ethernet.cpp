// The Ethernet link's request spacing: a HEX download over ICMP to the boot loader behind the
// simulator's responder, in a network namespace of its own (needs root: without it that part is
// passed over), and the spacing routine alone. Each request waits until the millisecond tick has
// moved on by 2, which spaces requests 1 to 2 ms apart; the figures show the spacing reached and
// the CPU share of the thread that waits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <arpa/inet.h>

#include "CommIcmp.h"
#include "Fwldrdll.h"
#include "HexDownloadRun.h"
#include "IcmpResponder.h"
#include "LoaderBenchmarkRun.h"
#include "PrivateNetwork.h"
#include "Timing.h"
#include "../fwloader/lib/testsupport/SimTransport.h"
#include "../fwloader/lib/testsupport/TestEnv.h"

namespace {

constexpr const char* kDevice = "10.77.0.2";

struct Result {
    double seconds = 0;
    double cpu = 0;
    double requests = 0;
    double shortest = 0;  // the spacing routine alone: its shortest wait, in seconds
};
std::map<std::string, Result> g_results;

void BM_EthernetHexDownload(benchmark::State& state)
{
    const std::string why = qzsim::EnterPrivateNetwork(kDevice);
    if (!why.empty()) {
        state.SkipWithError(("no private network: " + why).c_str());
        return;
    }
    qzsim::BootLoaderServer::Options o;
    o.largeForm = true;
    o.blockSize = 1024;
    fwltest::LockedBootLoader device(o);
    qzsim::IcmpResponder responder(inet_addr(kDevice), device.Handler());
    if (responder.Start() != 0) {
        state.SkipWithError("no raw socket for the responder");
        return;
    }
    char address[] = "10.77.0.2";
    if (C_SndHex::DrvInitEthernet(address) != 0) {
        state.SkipWithError("the Ethernet driver does not open");
        return;
    }
    fwltest::TempDir dir;
    fwltest::WriteText(dir.File("fw.hex"), fwltest::HexText(fwltest::RandomBytes(16 * 1024, 5), 0x3000));
    Result& r = g_results["download"];
    for (auto _ : state) {
        const size_t before = responder.RequestsSeen();
        const TimedDownload run = TimeHexDownload(PROT_ETHERNET, dir.File("fw.hex"));
        r.seconds = run.seconds;
        r.cpu = run.cpu;
        r.requests = static_cast<double>(responder.RequestsSeen() - before);
        if (run.code != 0) state.SkipWithError("download failed");
    }
    state.counters["requests"] = r.requests;
    state.counters["cpu_s"] = r.cpu;
    C_SndHex::DrvCloseEthernet();
    responder.Stop();
}
BENCHMARK(BM_EthernetHexDownload)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RequestSpacingAlone(benchmark::State& state)
{
    constexpr int kRequests = 1000;
    Result& r = g_results["spacing"];
    for (auto _ : state) {
        double shortest = 1;
        const double cpuBefore = ThreadCpuSeconds();
        const Stopwatch watch;
        for (int i = 0; i < kRequests; ++i) {
            const Stopwatch one;
            fwl::IcmpRequestSpacing();
            shortest = std::min(shortest, one.Seconds());
        }
        r.seconds = watch.Seconds();
        r.cpu = ThreadCpuSeconds() - cpuBefore;
        r.requests = kRequests;
        r.shortest = shortest;
    }
    state.counters["cpu_s"] = r.cpu;
}
BENCHMARK(BM_RequestSpacingAlone)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (!RunLoaderBenchmarks(&argc, argv)) return 1;
    if (const Result& d = g_results["download"]; d.requests > 0 && d.seconds > 0)
        std::printf("Ethernet HEX 16 KiB: %.0f requests in %.3f s, %.2f ms per request (spacing 1 to 2 ms), "
                    "downloading thread %.3f s CPU = %.1f %% of a core\n",
                    d.requests, d.seconds, 1e3 * d.seconds / d.requests, d.cpu, 100.0 * d.cpu / d.seconds);
    if (const Result& s = g_results["spacing"]; s.requests > 0 && s.seconds > 0)
        std::printf("Request spacing alone: %.0f waits, %.3f ms each on average, shortest %.3f ms, "
                    "CPU %.3f s = %.1f %% of a core\n",
                    s.requests, 1e3 * s.seconds / s.requests, 1e3 * s.shortest, s.cpu, 100.0 * s.cpu / s.seconds);
    return 0;
}
