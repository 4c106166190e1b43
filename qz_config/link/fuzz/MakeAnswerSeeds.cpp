// Makes the seed corpus of the fuzz target "answers": every reader run against the simulated
// device of each profile, its answers kept as a script.
// Usage: make_answer_seeds <corpus folder>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "DeviceModel.h"
#include "DeviceProfile.h"
#include "config/ConfigService.h"
#include "diag/DiagnosticService.h"
#include "link/fuzz/AnswerScenarios.h"

using fuzzdevice::Scenario;

namespace {

// A used function in its wire form: a name, the mode and return mode, the flags word, no
// follow-on functions, angles, an intensity code and output functions.
std::array<uint8_t, 52> PackedFunction(int n, uint8_t flags)
{
    std::array<uint8_t, 52> p{};
    const std::string name = "TOOL " + std::to_string(n);
    std::copy(name.begin(), name.end(), p.begin());
    p[13] = uint8_t(n % 8);
    p[14] = uint8_t(n % 5);
    p[15] = 0x10;
    p[17] = flags;
    p[18] = p[19] = 0xFF;
    p[24] = uint8_t(27000 & 0xFF);
    p[25] = uint8_t(27000 >> 8);
    p[26] = 44;
    p[28] = uint8_t(n % 8);
    for (int k = 0; k < 4; ++k) p[37 + k] = uint8_t((n + k) % 15);
    p[49] = p[50] = 0xFF;
    p[51] = p[14];
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const struct {
        const char* name;
        Scenario scenario;
        uint8_t options;
    } runs[] = {
        {"status", Scenario::Status, 0},
        {"status_profibus_trace", Scenario::Status, 1 | 4 | 8},
        {"status_errorbuffer_page", Scenario::Status, 3 | 16},
        {"status_devicenet_queue", Scenario::Status, 2 | 32},
        {"identity", Scenario::Identity, 0},
        {"upload", Scenario::Upload, 0},
        {"errorbuffer", Scenario::ErrorBuffer, 0},
        {"blocks", Scenario::Blocks, 5},
        {"scanner_sets", Scenario::ScannerSets, 0},
        {"scanner_sets_store", Scenario::ScannerSets, 1},
    };
    int written = 0;
    for (const char* profile : {"standard", "small", "profinet", "profibus", "old"}) {
        for (const auto& run : runs) {
            qzsim::DeviceModel model(qzsim::MakeProfile(profile));
            // An error buffer with entries, power-on marks among them.
            model.Locked([](qzsim::DeviceModel& m) {
                m.Extension<qzsim::DiagnosticService>()->FillErrorBuffer(12, 5);
                // A few functions and a cluster in the configuration.
                auto* config = m.Extension<qzsim::ConfigService>();
                const size_t count = config->functions().size();  // four on the small model
                for (int n : {0, 1, 2, 3, 20, 300})
                    if (size_t(n) < count) config->Store(uint16_t(n), PackedFunction(n, uint8_t(n & 1)));
                for (int k = 0; k < 4 && count > 11; ++k)
                    config->Store(uint16_t(8 + k), PackedFunction(8 + k, uint8_t(2 + 4 * k)));
            });
            fuzzdevice::ModelSource source(model);
            const uint8_t selector = fuzzdevice::Selector(run.scenario, run.options);
            fuzzdevice::RunScenario(selector, source);
            std::vector<uint8_t> seed{selector};
            seed.insert(seed.end(), source.Recorded().begin(), source.Recorded().end());
            const std::string path = std::string(argv[1]) + "/" + profile + "_" + run.name + ".bin";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size() || std::fclose(f) != 0) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d seeds written\n", written);
    return 0;
}
