// A 64 KiB upload over the serial link's fast frames (1024 payload bytes each) from the boot
// loader behind the simulator's serial port, a pseudo-terminal that carries the bytes as fast as
// both sides take them. The figures show the CPU share of the thread that receives, which reads
// what has arrived at once rather than a byte at a time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Fwldrdll.h"
#include "LoaderBenchmarkRun.h"
#include "PtyServer.h"
#include "SerialPort.h"
#include "Timing.h"
#include "../fwloader/lib/testsupport/SimTransport.h"
#include "../fwloader/lib/testsupport/TestEnv.h"

namespace {

struct Result {
    double seconds = 0;
    double cpu = 0;
    double bytes = 0;
    int uploads = 0;
};
Result g_result;

void BM_SerialUpload64KiB(benchmark::State& state)
{
    constexpr unsigned long kBytes = 64 * 1024;
    qzsim::BootLoaderServer::Options o;
    o.largeForm = true;
    o.blockSize = 1024;
    fwltest::LockedBootLoader device(o);
    qzsim::PtyServer pty(qzsim::PtyServer::Framing::Fast, device.Handler());
    if (pty.Start() != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    qzplatform::SetComPortPath(2, pty.SlavePath());
    if (C_SndHex::DrvInitV24(2, BAUD_115200) != 0) {
        state.SkipWithError("the serial port does not open");
        return;
    }
    fwltest::TempDir dir;
    g_result = Result{};
    for (auto _ : state) {
        const double cpuBefore = ThreadCpuSeconds();
        const Stopwatch watch;
        C_SndHex loader(PROT_V24, 0, 1);
        const short code =
            loader.BinUpload(nullptr, nullptr, 1, dir.File("up").c_str(), 0, 0x1000, 0, kBytes, 0, 1, 0, 0, 1);
        g_result.seconds += watch.Seconds();
        g_result.cpu += ThreadCpuSeconds() - cpuBefore;
        g_result.bytes += kBytes;
        ++g_result.uploads;
        if (code != 0) state.SkipWithError("upload failed");
    }
    state.counters["cpu_s"] = g_result.cpu;
    C_SndHex::DrvCloseV24();
    qzplatform::SetComPortPath(2, "");
    pty.Stop();
}
// One upload takes some milliseconds here: twenty of them give steadier figures.
BENCHMARK(BM_SerialUpload64KiB)->Unit(benchmark::kSecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    if (!RunLoaderBenchmarks(&argc, argv)) return 1;
    if (g_result.uploads > 0 && g_result.seconds > 0)
        std::printf("Serial upload of 64 KiB in fast frames, %d times: %.4f s each (%.0f KiB/s), receiving thread "
                    "%.4f s CPU each = %.1f %% of a core\n",
                    g_result.uploads, g_result.seconds / g_result.uploads, g_result.bytes / 1024 / g_result.seconds,
                    g_result.cpu / g_result.uploads, 100.0 * g_result.cpu / g_result.seconds);
    // The pseudo-terminal carries bytes far faster than the port's set rate; on a wire at
    // 115200 baud (ten bits a byte) the same bytes take this long, and the same CPU is this share.
    if (g_result.uploads > 0) {
        const double wire = g_result.bytes / g_result.uploads * 10.0 / 115200.0;
        std::printf("At the port's 115200 baud the 64 KiB take at least %.2f s: the receiving thread's CPU is %.3f %% "
                    "of that\n",
                    wire, 100.0 * g_result.cpu / g_result.uploads / wire);
    }
    return 0;
}
