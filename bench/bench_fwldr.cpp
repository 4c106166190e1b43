// Download library benchmarks:
//  1. checking and converting a HEX file of a 4 MiB image, beside srec_cat converting the same
//     file to binary in the same run;
//  2. a 1 MiB BIN download over the USB transport to the simulated device, whose reports take
//     1 ms each on the bus, beside the bound of one request and one answer report per frame.
// The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "../fwloader/lib/testsupport/TestEnv.h"
#include "BootLoaderServer.h"
#include "DevsimBootLoader.h"
#include "DevsimServer.h"
#include "Fwldrdll.h"
#include "HexRecords.h"
#include "LoaderBenchmarkRun.h"
#include "Timing.h"
#include "UsbHid.h"

namespace {

std::map<std::string, double> g_seconds;  // seconds per iteration, by benchmark

struct HexFixture {
    fwltest::TempDir dir;
    std::string hex;
    HexFixture()
    {
        std::vector<uint8_t> image = fwltest::RandomBytes(4u << 20, 42);
        fwltest::WriteFile(dir.File("image.bin"), image);
        hex = dir.File("image.hex");
        if (fwltest::RunProgram({"srec_cat", dir.File("image.bin"), "-binary", "-o", hex, "-intel"}) != 0) hex.clear();
    }
};

HexFixture& Hex()
{
    static HexFixture f;
    return f;
}

// What the library does with a HEX file: check every record, then convert every record
// into the piece that goes to the device.
void BM_HexCheckAndConvert(benchmark::State& state)
{
    if (Hex().hex.empty()) {
        state.SkipWithError("srec_cat missing");
        return;
    }
    char text[fwl::kHexMaxRecordText + 1];
    uint8_t piece[fwl::kHexMaxPiece];
    uint64_t bytes = 0;
    for (auto _ : state) {
        const Stopwatch watch;
        FILE* f = std::fopen(Hex().hex.c_str(), "r");
        for (int pass = 0; pass < 2; ++pass) {
            std::fseek(f, 0, SEEK_SET);
            fwl::HexRecordReader reader;
            reader.Attach(f, 0, 1);
            while (!reader.AtEnd(0xFFFFFFFFu)) {
                size_t length = 0;
                uint16_t pieceLength = 0;
                bool end = false;
                reader.Next(text, &length);
                if (fwl::ConvertHexRecord(text, length, piece, &pieceLength, &end) != fwl::HexCheck::Ok) {
                    state.SkipWithError("record refused");
                    break;
                }
                if (pass == 1) bytes += pieceLength;
                benchmark::DoNotOptimize(piece);
            }
        }
        std::fclose(f);
        g_seconds["ours"] = watch.Seconds();
    }
    state.counters["piece_bytes"] = static_cast<double>(bytes / state.iterations());
}
BENCHMARK(BM_HexCheckAndConvert)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SrecCatHexToBinary(benchmark::State& state)
{
    if (Hex().hex.empty()) {
        state.SkipWithError("srec_cat missing");
        return;
    }
    const std::string out = Hex().dir.File("out.bin");
    for (auto _ : state) {
        const Stopwatch watch;
        if (fwltest::RunProgram({"srec_cat", Hex().hex, "-intel", "-o", out, "-binary"}) != 0)
            state.SkipWithError("srec_cat failed");
        g_seconds["srec_cat"] = watch.Seconds();
    }
}
BENCHMARK(BM_SrecCatHexToBinary)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1 MiB over USB: the simulated device answers every report 2 ms after it was sent (1 ms for
// the request report, 1 ms for the answer report).
void BM_UsbBinDownload1MiB(benchmark::State& state)
{
    qzsim::DeviceModel model;
    auto server = std::make_shared<qzsim::BootLoaderServer>();
    qzsim::DevsimBootOptions options;
    options.answerDelay = std::chrono::milliseconds(2);
    qzsim::InstallBootLoader(model, server, options);
    qzsim::DevsimServer socket(model, qzsim::DevsimServer::DefaultSocketPath());
    std::string error;
    if (!socket.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    setenv("QZ_DEVSIM", socket.path().c_str(), 1);
    fwltest::TempDir dir;
    fwltest::WriteFile(dir.File("image.bin"), fwltest::RandomBytes(1u << 20, 5));
    if (C_SndHex::DrvInitUsb("QZ Talvo 9") != 0) {
        state.SkipWithError("device not found");
        return;
    }
    unsigned frames = 0;
    for (auto _ : state) {
        unsigned before = model.Locked([&](qzsim::DeviceModel&) { return server->frames; });
        const Stopwatch watch;
        C_SndHex loader(PROT_USB, 0, 0);
        short code = loader.BinDownload(nullptr, nullptr, 1, dir.File("image.bin").c_str(), 0, 0, 0, 7, 0, 0, 0, 0, 0,
                                        1, 0, 0, -1, 0, 1);
        g_seconds["usb"] = watch.Seconds();
        if (code != 0) state.SkipWithError("download failed");
        frames = model.Locked([&](qzsim::DeviceModel&) { return server->frames; }) - before;
    }
    g_seconds["usb_bound"] = frames * 0.002;
    state.counters["frames"] = frames;
    state.counters["bound_s"] = frames * 0.002;
    C_SndHex::DrvCloseUsb();
    socket.Stop();
    unsetenv("QZ_DEVSIM");
}
BENCHMARK(BM_UsbBinDownload1MiB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (!RunLoaderBenchmarks(&argc, argv)) return 1;
    if (g_seconds.count("ours") && g_seconds.count("srec_cat"))
        std::printf("HEX 4 MiB: ours %.3f s, srec_cat %.3f s, srec_cat/ours = %.2f\n", g_seconds["ours"],
                    g_seconds["srec_cat"], g_seconds["srec_cat"] / g_seconds["ours"]);
    if (g_seconds.count("usb") && g_seconds.count("usb_bound"))
        std::printf("USB 1 MiB: %.2f s, bound %.2f s, measured/bound = %.2f\n", g_seconds["usb"],
                    g_seconds["usb_bound"], g_seconds["usb"] / g_seconds["usb_bound"]);
    return 0;
}
