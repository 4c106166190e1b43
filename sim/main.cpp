// qz_devsim: one simulated QZ Talvo9 on a HID socket. Prints the socket path and serves until
// it is interrupted. Start QZ_Config or the tests with QZ_DEVSIM=<that path>.
#include <signal.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BootFaultOptions.h"
#include "BootServe.h"
#include "DevsimBootLoader.h"
#include "DevsimServer.h"
#include "FaultOptions.h"
#include "scanner/ScannerSetService.h"
#include "setup/SetupTeachService.h"

namespace {

void Usage()
{
    std::printf("usage: qz_devsim [--socket PATH] [--profile NAME] [--product TEXT] [--param ID=VALUE]...\n"
                "                 [--refuse-param ID]... [--fault SPEC]...\n"
                "                 [--boot-loader [--app-running] [--boot-fault SPEC]]\n"
                "                 [--setup-angle HUNDREDTHS] [--setup-no-tool]\n"
                "                 [--scanner-set N=NAME]... [--scanner-sets COUNT] [--scanner-user K=NAME]...\n"
                "  --scanner-set  names standard scanner set N (0..127); set 0 is the detected head\n"
                "  --scanner-sets the device holds only standard sets 0..COUNT-1\n"
                "  --scanner-user preloads user set K (0 or 1) with a set named NAME\n"
                "  --boot-loader  the device runs its boot loader (firmware download objects);\n"
                "                 --bootloader is the same\n"
                "  --app-running  the boot loader answers first with the application-start marker\n"
                "profiles:");
    for (const auto& n : qzsim::ProfileNames()) std::printf(" %s", n.c_str());
    std::printf("\nfaults (SPEC = kind[,key=value...]):\n%s", qzsim::FaultHelp().c_str());
    std::printf("boot-loader faults over USB (SPEC = kind[,key=value...]):\n%s", devsim::BootFaultHelp().c_str());
    std::printf("%s", qz::sim::BootServeUsage().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::string socketPath, profileName = "standard", product;
    bool productGiven = false;
    std::vector<qzsim::Fault> faults;
    qz::sim::BootServeOptions bootOptions;
    bool bootLoader = false, appRunning = false;
    devsim::BootFaultPlan bootFault;
    std::vector<std::pair<long, long>> params;
    std::vector<long> refused;
    long setupAngle = 9000;
    bool setupNoTool = false;
    std::vector<std::pair<long, std::string>> scannerNames, userSets;
    long scannerCount = -1;
    auto indexed = [&](const std::string& spec, long lo, long hi, std::pair<long, std::string>* out) {
        const size_t eq = spec.find('=');
        if (eq == std::string::npos) return false;
        char* end = nullptr;
        const std::string n = spec.substr(0, eq);
        const long v = std::strtol(n.c_str(), &end, 10);
        if (n.empty() || *end != '\0' || v < lo || v > hi) return false;
        *out = {v, spec.substr(eq + 1)};
        return true;
    };
    auto number = [](const std::string& text, long lo, long hi, long* out) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
        *out = v;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qz_devsim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--socket") {
            socketPath = value();
        } else if (a == "--profile") {
            profileName = value();
        } else if (a == "--product") {
            product = value();
            productGiven = true;
        } else if (a == "--param") {
            const std::string spec = value();
            const size_t eq = spec.find('=');
            long id = 0, v = 0;
            if (eq == std::string::npos || !number(spec.substr(0, eq), 0, 65535, &id) ||
                !number(spec.substr(eq + 1), INT32_MIN, UINT32_MAX, &v)) {
                std::fprintf(stderr, "qz_devsim: --param wants ID=VALUE, got %s\n", spec.c_str());
                return 2;
            }
            params.emplace_back(id, v);
        } else if (a == "--refuse-param") {
            long id = 0;
            if (!number(value(), 0, 65535, &id)) {
                std::fprintf(stderr, "qz_devsim: --refuse-param wants a parameter number\n");
                return 2;
            }
            refused.push_back(id);
        } else if (a == "--setup-angle") {
            if (!number(value(), -36000, 36000, &setupAngle)) {
                std::fprintf(stderr, "qz_devsim: --setup-angle wants hundredths of a degree (-36000..36000)\n");
                return 2;
            }
        } else if (a == "--scanner-set" || a == "--scanner-user") {
            const bool user = a == "--scanner-user";
            std::pair<long, std::string> entry;
            if (!indexed(value(), 0, user ? 1 : 127, &entry)) {
                std::fprintf(stderr, "qz_devsim: %s wants N=NAME\n", a.c_str());
                return 2;
            }
            (user ? userSets : scannerNames).push_back(entry);
        } else if (a == "--scanner-sets") {
            if (!number(value(), 0, 128, &scannerCount)) {
                std::fprintf(stderr, "qz_devsim: --scanner-sets wants a count (0..128)\n");
                return 2;
            }
        } else if (a == "--setup-no-tool") {
            setupNoTool = true;
        } else if (a == "--fault") {
            qzsim::Fault f;
            std::string error;
            if (!qzsim::ParseFault(value(), f, &error)) {
                std::fprintf(stderr, "qz_devsim: %s\n", error.c_str());
                return 2;
            }
            faults.push_back(f);
        } else if (std::string bootError; qz::sim::ParseBootServeArgument(argc, argv, i, bootOptions, bootError)) {
            if (!bootError.empty()) {
                std::fprintf(stderr, "qz_devsim: %s\n", bootError.c_str());
                return 2;
            }
        } else if (a == "--bootloader" || a == "--boot-loader") {
            bootLoader = true;
        } else if (a == "--app-running") {
            appRunning = true;
        } else if (a == "--boot-fault") {
            std::string error;
            if (!devsim::ParseBootFault(value(), bootFault, &error)) {
                std::fprintf(stderr, "qz_devsim: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "qz_devsim: unknown argument %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    bool known = false;
    qzsim::DeviceProfile profile = qzsim::MakeProfile(profileName, &known);
    if (!known) {
        std::fprintf(stderr, "qz_devsim: unknown profile %s\n", profileName.c_str());
        return 2;
    }
    if (productGiven) {  // taken as Latin-1 bytes
        profile.productString.clear();
        for (unsigned char c : product) profile.productString.push_back(char16_t(c));
    }
    for (auto [id, v] : params) profile.parameters[uint16_t(id)] = int32_t(uint32_t(v));
    for (long id : refused) profile.refusedParameters.push_back(uint16_t(id));
    if (socketPath.empty()) socketPath = qzsim::DevsimServer::DefaultSocketPath();

    // Signals are taken by sigwait below, not by a handler.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    qzsim::DeviceModel model(profile);
    for (const auto& f : faults) model.AddFault(f);
    model.Locked([&](qzsim::DeviceModel& m) {
        auto* setup = m.Extension<qzsim::SetupTeachService>();
        setup->measuredAngle() = int32_t(setupAngle);
        setup->toolPresent() = !setupNoTool;
        auto& sets = m.Extension<qzsim::ScannerSetService>()->sets();
        for (const auto& [n, name] : scannerNames) sets[int(n)] = qzsim::MakeScannerSet(name);
        for (const auto& [k, name] : userSets) sets[0x80 + int(k)] = qzsim::MakeScannerSet(name);
        if (scannerCount >= 0)
            for (auto it = sets.begin(); it != sets.end();) it = it->first >= scannerCount && it->first < 128 ? sets.erase(it) : std::next(it);
    });
    if (bootLoader) {
        devsim::BootLoaderServer::Options options;
        options.applicationRunning = appRunning;
        auto bootServer = std::make_shared<devsim::BootLoaderServer>(options);
        bootServer->SetFault(bootFault);
        devsim::InstallBootLoader(model, bootServer);
    }
    qzsim::DevsimServer server(model, socketPath);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "qz_devsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("QZ_DEVSIM=%s\n", server.path().c_str());
    qz::sim::BootServe boot;
    std::vector<std::string> announce;
    bootOptions.applicationRunning = appRunning;
    if (!boot.Start(bootOptions, announce, error)) {
        std::fprintf(stderr, "qz_devsim: %s\n", error.c_str());
        server.Stop();
        return 1;
    }
    for (const auto& line : announce) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    boot.Stop();
    server.Stop();
    return 0;
}
