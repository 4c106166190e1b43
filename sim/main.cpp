// qz_devsim: one simulated QZ Talvo9 on a HID socket. Prints the socket path and serves until
// it is interrupted. Start QZ_Config or the tests with QZ_DEVSIM=<that path>.
#include <signal.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "BootFaultOptions.h"
#include "BootServe.h"
#include "DevsimBootLoader.h"
#include "DevsimServer.h"
#include "FaultOptions.h"
#include "FirmwareOptions.h"
#include "StandardDescriptors.h"
#include "diag/DiagnosticService.h"
#include "run/RunService.h"
#include "scanner/ScannerSetService.h"
#include "setup/SetupTeachService.h"
#include "system/SystemService.h"

namespace {

// Prints the help to stdout. Only the options parsed in main are spelled out here; profile names,
// fault kinds and the remaining option groups are asked from the code that owns them, so a new
// profile or fault kind needs no edit here.
void Usage()
{
    // This literal is itself the format string and has no arguments, so a percent sign added to it
    // must be doubled.
    std::printf(
        "usage: qz_devsim [--socket PATH] [--profile NAME] [--product TEXT] [--param ID=VALUE]...\n"
        "                 [--refuse-param ID]... [--fault SPEC]...\n"
        "                 [--boot-loader [--app-running] [--boot-fault SPEC]]\n"
        "                 [--setup-angle HUNDREDTHS[,HUNDREDTHS|KO...]] [--setup-no-tool]\n"
        "                 [--setup-geometry VD,RA,RTL --setup-tools L1,L2,...]\n"
        "                 [--tool-angle H] [--r-angle H] [--l-angle H] [--no-tool] [--scan-polls N]\n"
        "                 [--cluster-teach 0|1] [--io-module 0|1] [--inputs N] [--outputs N]\n"
        "                 [--dip N] [--hex N]\n"
        "                 [--error-entries N[,poweron=K]] [--diag-samples N]\n"
        "                 [--devicenet P,C] [--fieldbus-big-endian] [--devicenet-invalid]\n"
        "  --error-entries  the error buffer holds N entries (0..32), every K-th with the power-on mark\n"
        "  --diag-samples   samples of the diagnostic recording in memory area 2 (0..65535)\n"
        "  --devicenet      the DeviceNet produced and consumed protocols (0 short, 1 standard, 2 Okuma, ..15)\n"
        "  --fieldbus-big-endian  the Profibus and DeviceNet data are big-endian\n"
        "  --devicenet-invalid    the DeviceNet block is not valid\n"
        "  --tool-angle   where a run meets the tool, hundredths of a degree (R/L: --r-angle, --l-angle)\n"
        "  --no-tool      runs and teaches find no tool (KO)\n"
        "  --scan-polls   status requests a run scans before its result\n"
        "  --cluster-teach  further clusters may be taught (module flag bit 2); SIGUSR1 toggles it\n"
        "  an error answer to one direct sub-command: --fault error,cmd=2,id=SUB,code=N\n"
        "  --setup-angle  what a setup teach measures; a list is taken in turn, repeating\n"
        "                 (KO: no tool found)\n"
        "  --setup-geometry  the scanner's vertical distance (mm), reference angle (degrees)\n"
        "                 and reference tool length (mm); with --setup-tools the teaches\n"
        "                 measure these tools (mm) in turn, repeating\n"
        "                 [--scanner-set N=NAME]... [--scanner-sets COUNT] [--scanner-user K=NAME]...\n"
        "  --scanner-set  names standard scanner set N (0..127); set 0 is the detected head\n"
        "  --scanner-sets the device holds only standard sets 0..COUNT-1\n"
        "  --scanner-user preloads user set K (0 or 1) with a set named NAME\n"
        "  --boot-loader  the device runs its boot loader (firmware download objects);\n"
        "                 --bootloader is the same\n"
        "  --app-running  the boot loader answers first with the application-start marker\n"
        "profiles:");
    for (const auto& n : qzsim::ProfileNames()) std::printf(" %s", n.c_str());
    // The fetched texts go through %s, so a percent sign inside them is printed as it stands.
    std::printf("\nfaults (SPEC = kind[,key=value...]):\n%s", qzsim::FaultHelp().c_str());
    std::printf("boot-loader faults over USB (SPEC = kind[,key=value...]):\n%s", qzsim::BootFaultHelp().c_str());
    std::printf("%s", qzsim::BootServeUsage().c_str());
    std::printf("%s", qzsim::FirmwareOptionsUsage().c_str());
    std::printf("%s", qzsim::SystemOptionsUsage().c_str());
}

}  // namespace

// Reads the whole command line before it creates anything, then builds in a fixed order: profile,
// model, service settings, boot loader or firmware device, socket server, boot service. After that
// it waits for signals. The result is 2 for a bad command line, 1 when something cannot be
// started, and 0 after --help or a signal that ends the run.
int main(int argc, char** argv)
{
    // Started with standard descriptors closed, its sockets and its pty would take those numbers,
    // and what it prints would go into them (into the serial line, to the program on the other end).
    if (!qzplatform::OpenClosedStandardDescriptors()) return 1;
    std::string socketPath, profileName = "standard", product;
    bool productGiven = false;
    std::vector<qzsim::Fault> faults;
    qzsim::BootServeOptions bootOptions;
    bool bootLoader = false, appRunning = false;
    qzsim::BootFaultPlan bootFault;
    std::vector<std::pair<long, long>> params;
    std::vector<long> refused;
    bool setupNoTool = false;
    qzsim::FirmwareArguments firmwareArgs;
    qzsim::SystemOptions systemOptions;
    // These defaults are handed to the run service even when no option names them. Angles are in
    // hundredths of a degree, so 9000 is 90.00 degrees.
    long toolAngle = 9000, rAngle = 4500, lAngle = 13500, scanPolls = 1;
    bool noTool = false;
    long errorEntries = 0, powerOnEvery = 0, diagSamples = -1, dnProduced = 1, dnConsumed = 1;
    bool fieldbusBig = false, dnInvalid = false;
    // -1 lies outside each range accepted for these options and so means "not given"; the service
    // then keeps its own start value. An explicit 0 is a real setting and is passed on.
    long clusterTeach = -1, ioModule = -1, inputs = -1, outputs = -1, dip = -1, hex = -1;
    std::vector<qzsim::SetupMeasurement> setupSequence;
    std::vector<double> setupGeometry, setupTools;
    std::vector<std::pair<long, std::string>> scannerNames, userSets;
    long scannerCount = -1;
    // Splits N=TEXT at the first equals sign, so 5=A=B gives 5 and "A=B", and 5= gives an empty
    // name. The index is read as decimal, so 010 is 10 here, unlike in number below. The output is
    // untouched on failure.
    auto indexed = [&](const std::string& spec, long lo, long hi, std::pair<long, std::string>* out) {
        const size_t eq = spec.find('=');
        if (eq == std::string::npos) return false;
        char* end = nullptr;
        const std::string n = spec.substr(0, eq);
        const long v = std::strtol(n.c_str(), &end, 10);
        // strtol gives 0 for an empty text and stops right at its end, so without the first test
        // "=NAME" would pass as index 0.
        if (n.empty() || *end != '\0' || v < lo || v > hi) return false;
        *out = {v, spec.substr(eq + 1)};
        return true;
    };
    // Accepts a text only when all of it is one number within lo..hi. The target is written on
    // success alone, so a default survives a refused value.
    auto number = [](const std::string& text, long lo, long hi, long* out) {
        char* end = nullptr;
        // Base 0 takes the prefix into account: 0x10 is 16, 010 is octal 8, and 10 is ten.
        const long v = std::strtol(text.c_str(), &end, 0);
        // An overflowing text needs no test of its own: strtol clamps it to the limits of long,
        // and with a 64-bit long those lie outside the ranges used here.
        if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
        *out = v;
        return true;
    };
    // Cuts at each comma and keeps empty items, so the callers see and refuse them. "9000,KO"
    // gives 9000 and KO; "9000," gives 9000 and an empty item; an empty text gives one empty item,
    // not an empty list.
    auto split = [](const std::string& text) {
        std::vector<std::string> items;
        size_t from = 0;
        for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
            items.push_back(text.substr(from, comma - from));
        items.push_back(text.substr(from));
        return items;
    };
    // Options are matched by exact name, and the helper parsers are asked only when none of the
    // names above them fits. An option name added higher up therefore hides the same name in a
    // helper.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next word as the option's value and moves i past it, so a branch must call it
        // exactly once. The word is not looked at: in "--socket --no-tool" the second word becomes
        // the path. A missing value ends the program with 2 from in here.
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
            // The value range spans signed and unsigned 32-bit numbers together, so a parameter
            // can be written either way: -1 and 0xFFFFFFFF end up as the same stored value.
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
            // A repeated option replaces the earlier list and does not extend it.
            setupSequence.clear();
            for (const std::string& item : split(value())) {
                long angle = 0;
                if (item == "KO") {
                    setupSequence.push_back({false, 0});
                } else if (number(item, -36000, 36000, &angle)) {
                    setupSequence.push_back({true, int32_t(angle)});
                } else {
                    std::fprintf(stderr,
                                 "qz_devsim: --setup-angle wants hundredths of a degree (-36000..36000) or KO\n");
                    return 2;
                }
            }
        } else if (a == "--setup-geometry" || a == "--setup-tools") {
            // Both options share this loop and differ only in the list they fill. How many numbers
            // each needs is checked after the loop over the arguments, because they may come in
            // either order.
            std::vector<double>& into = a == "--setup-geometry" ? setupGeometry : setupTools;
            into.clear();
            for (const std::string& item : split(value())) {
                char* end = nullptr;
                const double v = std::strtod(item.c_str(), &end);
                // strtod also reads "nan" and "inf" as complete numbers, so the end test alone
                // would let them through to the geometry calculation.
                if (item.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 100000) {
                    std::fprintf(stderr, "qz_devsim: %s wants numbers separated by commas\n", a.c_str());
                    return 2;
                }
                into.push_back(v);
            }
        } else if (a == "--scanner-set" || a == "--scanner-user") {
            const bool user = a == "--scanner-user";
            std::pair<long, std::string> entry;
            // The two user sets have indices 0 and 1, the standard sets 0 to 127. The bound
            // matters later, when user indices are moved to keys above the standard ones.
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
        } else if (a == "--tool-angle" || a == "--r-angle" || a == "--l-angle") {
            long* target = a == "--tool-angle" ? &toolAngle : a == "--r-angle" ? &rAngle : &lAngle;
            if (!number(value(), -36000, 36000, target)) {
                std::fprintf(stderr, "qz_devsim: %s wants hundredths of a degree (-36000..36000)\n", a.c_str());
                return 2;
            }
        } else if (a == "--no-tool") {
            noTool = true;
        } else if (a == "--scan-polls" || a == "--cluster-teach" || a == "--io-module" || a == "--inputs" ||
                   a == "--outputs" || a == "--dip" || a == "--hex") {
            struct Limit {
                long* target;
                long hi;
            };
            // The upper limits also protect the narrowing casts further down: 0x3FFF and 0xFFF fit
            // the 16-bit setters, 0x0F and 0xFF the 8-bit ones. Raising a limit means checking its
            // cast.
            const std::map<std::string, Limit> limits = {{"--scan-polls", {&scanPolls, 1000}},
                                                         {"--cluster-teach", {&clusterTeach, 1}},
                                                         {"--io-module", {&ioModule, 1}},
                                                         {"--inputs", {&inputs, 0x3FFF}},
                                                         {"--outputs", {&outputs, 0x0F}},
                                                         {"--dip", {&dip, 0xFF}},
                                                         {"--hex", {&hex, 0xFFF}}};
            // at() throws for an unknown name, so an option added to the condition of this branch
            // must be added to the table too.
            const Limit l = limits.at(a);
            if (!number(value(), 0, l.hi, l.target)) {
                std::fprintf(stderr, "qz_devsim: %s wants a number from 0 to %ld\n", a.c_str(), l.hi);
                return 2;
            }
        } else if (a == "--error-entries") {
            const std::string spec = value();
            const size_t comma = spec.find(',');
            // Without a comma, substr(0, npos) is the whole text. For "6,poweron=3" the comma is
            // at 1, the eight characters of "poweron=" start at 2, and the second number starts at
            // 1 + 9 = 10.
            if (!number(spec.substr(0, comma), 0, 32, &errorEntries) ||
                (comma != std::string::npos && (spec.compare(comma + 1, 8, "poweron=") != 0 ||
                                                !number(spec.substr(comma + 9), 0, 32, &powerOnEvery)))) {
                std::fprintf(stderr, "qz_devsim: --error-entries wants N[,poweron=K] (0..32)\n");
                return 2;
            }
        } else if (a == "--diag-samples") {
            if (!number(value(), 0, 65535, &diagSamples)) {
                std::fprintf(stderr, "qz_devsim: --diag-samples wants a number from 0 to 65535\n");
                return 2;
            }
        } else if (a == "--devicenet") {
            const std::string spec = value();
            const size_t comma = spec.find(',');
            // A third item is refused without a separate test: for "1,2,3" the second number would
            // be "2,3", and number stops at the comma.
            if (comma == std::string::npos || !number(spec.substr(0, comma), 0, 15, &dnProduced) ||
                !number(spec.substr(comma + 1), 0, 15, &dnConsumed)) {
                std::fprintf(stderr, "qz_devsim: --devicenet wants P,C (0..15 each)\n");
                return 2;
            }
        } else if (a == "--fieldbus-big-endian") {
            fieldbusBig = true;
        } else if (a == "--devicenet-invalid") {
            dnInvalid = true;
        } else if (a == "--fault") {
            qzsim::Fault f;
            std::string error;
            // ParseFault returns false for a bad text. The argument parsers below work
            // differently: true means the argument was theirs, and a filled error text then means
            // that it was wrong.
            if (!qzsim::ParseFault(value(), f, &error)) {
                std::fprintf(stderr, "qz_devsim: %s\n", error.c_str());
                return 2;
            }
            faults.push_back(f);
        } else if (std::string sysError; qzsim::ParseSystemArgument(argc, argv, i, systemOptions, sysError)) {
            if (!sysError.empty()) {
                std::fprintf(stderr, "qz_devsim: %s\n", sysError.c_str());
                return 2;
            }
        } else if (std::string fwError; qzsim::ParseFirmwareArgument(argc, argv, i, firmwareArgs, fwError)) {
            if (!fwError.empty()) {
                std::fprintf(stderr, "qz_devsim: %s\n", fwError.c_str());
                return 2;
            }
        } else if (std::string bootError; qzsim::ParseBootServeArgument(argc, argv, i, bootOptions, bootError)) {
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
            if (!qzsim::ParseBootFault(value(), bootFault, &error)) {
                std::fprintf(stderr, "qz_devsim: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--help" || a == "-h") {
            // Help ends the run at once, so arguments after it are never checked, while a wrong
            // one before it is reported first.
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "qz_devsim: unknown argument %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    if (!setupGeometry.empty() || !setupTools.empty()) {
        // Neither option works alone: the geometry needs its three numbers and at least one tool
        // length, and the vertical distance must be above 0.
        if (setupGeometry.size() != 3 || setupTools.empty() || setupGeometry[0] <= 0) {
            std::fprintf(stderr,
                         "qz_devsim: --setup-geometry wants VD,RA,RTL (VD above 0) and --setup-tools the lengths\n");
            return 2;
        }
        // This replaces whatever --setup-angle collected, wherever that option stood on the
        // command line.
        setupSequence = qzsim::MeasureTools(setupGeometry[0], setupGeometry[1], setupGeometry[2], setupTools);
    }
    bool known = false;
    // A profile object comes back for an unknown name as well, so only the flag tells whether the
    // name was found.
    qzsim::DeviceProfile profile = qzsim::MakeProfile(profileName, &known);
    if (!known) {
        std::fprintf(stderr, "qz_devsim: unknown profile %s\n", profileName.c_str());
        return 2;
    }
    if (productGiven) {  // taken as Latin-1 bytes
        profile.productString.clear();
        // The loop variable is unsigned so that a byte such as 0xE9 becomes U+00E9; a signed char
        // would be extended to 0xFFE9. A character of two UTF-8 bytes becomes two characters.
        for (unsigned char c : product) profile.productString.push_back(char16_t(c));
    }
    firmwareArgs.ApplyTo(profile);
    // Applied after the firmware arguments, so an explicit --param has the last word on its
    // parameter. Going through uint32_t keeps the 32 bits: 4294967295 is stored as -1.
    for (auto [id, v] : params) profile.parameters[uint16_t(id)] = int32_t(uint32_t(v));
    for (long id : refused) profile.refusedParameters.push_back(uint16_t(id));
    // An empty path given with --socket also selects the default.
    if (socketPath.empty()) socketPath = qzsim::DevsimServer::DefaultSocketPath();

    // Signals are taken by sigwait below, not by a handler.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    // The mask is set before the server starts, because threads inherit it from the one that
    // creates them. Left unblocked, SIGUSR1 would by default end the process. A signal that
    // arrives during the start stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    // The model is built from the profile, so all changes to the profile belong above this line.
    qzsim::DeviceModel model(profile);
    for (const auto& f : faults) model.AddFault(f);
    // The options reach the services in one locked step, before the server accepts anything, so a
    // client does not meet a half-configured device.
    model.Locked([&](qzsim::DeviceModel& m) {
        m.Extension<qzsim::SystemService>()->options() = systemOptions;
        auto* setup = m.Extension<qzsim::SetupTeachService>();
        setup->toolPresent() = !setupNoTool;
        auto* run = m.Extension<qzsim::RunService>();
        run->toolAngle() = int32_t(toolAngle);
        run->rAngle() = int32_t(rAngle);
        run->lAngle() = int32_t(lAngle);
        run->toolPresent() = !noTool;
        run->pollsUntilResult() = int(scanPolls);
        if (clusterTeach >= 0) run->SetClusterTeachAllowed(clusterTeach == 1);
        if (ioModule >= 0) run->SetIoModule(ioModule == 1);
        if (inputs >= 0) run->SetInputs(uint16_t(inputs));
        if (outputs >= 0) run->SetOutputs(uint8_t(outputs));
        if (dip >= 0) run->SetDipSwitches(uint8_t(dip));
        if (hex >= 0) run->SetHexSwitches(uint16_t(hex));
        // A single angle stays the fixed measurement; a list or a geometry is taken in turn.
        if (setupSequence.size() == 1) setup->measuredAngle() = setupSequence.front().angle;
        // One measurement sets the fixed angle and whether a tool is there: "KO" alone gives no
        // tool. --setup-no-tool wins over an angle, since 9000 with it yields true && false.
        if (setupSequence.size() == 1) setup->toolPresent() = setupSequence.front().toolPresent && !setupNoTool;
        if (setupSequence.size() > 1) setup->sequence() = setupSequence;
        auto* diag = m.Extension<qzsim::DiagnosticService>();
        diag->FillErrorBuffer(int(errorEntries), int(powerOnEvery));
        // 0 is a valid count and is passed on; only the -1 of an absent option is skipped.
        if (diagSamples >= 0) diag->SetDiagnosticSamples(uint16_t(diagSamples));
        diag->deviceNet().produced = int(dnProduced);
        diag->deviceNet().consumed = int(dnConsumed);
        diag->SetDeviceNetBigEndian(fieldbusBig);
        diag->deviceNet().valid = !dnInvalid;
        diag->SetProfibusBigEndian(fieldbusBig);
        auto& sets = m.Extension<qzsim::ScannerSetService>()->sets();
        for (const auto& [n, name] : scannerNames) sets[int(n)] = qzsim::MakeScannerSet(name);
        // User sets live in the same map, above the standard keys 0 to 127: K=1 becomes key 129.
        for (const auto& [k, name] : userSets) sets[0x80 + int(k)] = qzsim::MakeScannerSet(name);
        // Removes the standard sets from COUNT upwards and leaves the user sets alone: with 10,
        // keys 10 to 127 go while 128 and 129 stay. It runs after the naming, so a set named above
        // with index 20 is removed too.
        if (scannerCount >= 0)
            for (auto it = sets.begin(); it != sets.end();)
                it = it->first >= scannerCount && it->first < 128 ? sets.erase(it) : std::next(it);
    });
    // The device gets either a boot loader alone or application and boot loader together. The
    // fault plan of --boot-fault is used only in the first case, the firmware device options only
    // in the second.
    if (bootLoader) {
        qzsim::BootLoaderServer::Options options;
        options.applicationRunning = appRunning;
        options.flash = qzsim::FlashOfType;
        auto bootServer = std::make_shared<qzsim::BootLoaderServer>(options);
        bootServer->SetFault(bootFault);
        qzsim::InstallBootLoader(model, bootServer);
    } else {
        // One device with application and boot loader.
        qzsim::FirmwareDevice::Install(model, firmwareArgs.device);
    }
    qzsim::DevsimServer server(model, socketPath);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "qz_devsim: %s\n", error.c_str());
        return 1;
    }
    // Printed only once the server has started, so whoever reads the path can connect to it.
    std::printf("QZ_DEVSIM=%s\n", server.path().c_str());
    qzsim::BootServe boot;
    std::vector<std::string> announce;
    bootOptions.applicationRunning = appRunning;
    if (!boot.Start(bootOptions, announce, error)) {
        std::fprintf(stderr, "qz_devsim: %s\n", error.c_str());
        // The socket server is already running at this point and has to be stopped before leaving.
        server.Stop();
        return 1;
    }
    for (const auto& line : announce) std::printf("%s\n", line.c_str());
    // Stdout is fully buffered when it goes to a pipe, and the program now blocks in sigwait.
    // Without the flush, a test waiting for the socket path would wait forever.
    std::fflush(stdout);
    int sig = 0;
    // SIGUSR1 flips the cluster teach permission while the device serves; the others end it.
    while (sigwait(&set, &sig) == 0 && sig == SIGUSR1) {
        // Reading the flag and setting its opposite happen under one lock, so no request is served
        // in between. With module flags 0x05, bit 2 is set, the comparison is false and the
        // permission is withdrawn. Signals of one kind do not queue, so two sent in quick
        // succession may flip it just once.
        model.Locked([](qzsim::DeviceModel& m) {
            auto* run = m.Extension<qzsim::RunService>();
            run->SetClusterTeachAllowed((m.status().moduleFlags & 0x04) == 0);
        });
    }
    // Stopped in the reverse order of their start.
    boot.Stop();
    server.Stop();
    return 0;
}
