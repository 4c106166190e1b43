#include "BootServe.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>

#include "BootLoaderServer.h"
#include "CanBusPacket.h"
#include "CanBusServer.h"
#include "DriverStandin.h"
#include "IcmpResponder.h"
#include "LockedBootLoader.h"
#include "PortModelServer.h"
#include "PtyServer.h"

namespace qzsim {

namespace {

qzsim::BootLoaderServer::Options DeviceOptions(bool largeForm, uint16_t blockSize, bool running)
{
    qzsim::BootLoaderServer::Options o;
    o.applicationRunning = running;
    o.largeForm = largeForm;
    o.blockSize = blockSize;
    o.flash = qzsim::FlashOfType;
    return o;
}

}  // namespace

struct BootServe::Impl {
    // Declared first and so destroyed last: the servers below were given handlers made by these
    // boot loaders and have to be gone before them.
    std::vector<std::unique_ptr<LockedBootLoader>> devices;
    std::unique_ptr<PtyServer> pty;
    std::unique_ptr<CanBusServer> can;
    std::unique_ptr<IcmpResponder> icmp;
    std::unique_ptr<DriverStandin> driver;
    std::unique_ptr<PortModelServer> portio;
};

// The result only tells whether the option is known. A known option with a bad or missing value
// also returns true, so the caller must check error as well. error has to be empty on entry,
// because the checks below take a filled one as a failure of this argument.
bool ParseBootServeArgument(int argc, char** argv, int& i, BootServeOptions& o, std::string& error)
{
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return;
        }
        // Moves the caller's index onto the value, so that its loop goes on with the next option.
        out = argv[++i];
    };
    // A number of at most max; false (error set to message) when the text is none.
    auto number = [&](const std::string& text, unsigned long max, unsigned long& out, const char* message) {
        // Base 0 takes decimal, hexadecimal with 0x and octal with a leading 0, so 0x300 is 768
        // and 010 is 8. end stops at the first character not read, which refuses "12x". A number
        // too large for the type becomes the largest unsigned long, above each max used here.
        char* end = nullptr;
        out = std::strtoul(text.c_str(), &end, 0);
        // An error already set is kept: when the value is missing, text is empty too, but "needs a
        // value" must stay as the message.
        if (error.empty() && (text.empty() || *end || out > max)) error = message;
        return error.empty();
    };
    // The option's value as a number of at most max (0 with error set to message otherwise).
    auto numberValue = [&](unsigned long max, const char* message) {
        std::string text;
        unsigned long out = 0;
        value(text);
        number(text, max, out, message);
        return out;
    };
    if (a == "--boot-serial") {
        value(o.serial);
        if (error.empty() && o.serial != "normal" && o.serial != "fast") error = "--boot-serial takes normal or fast";
    } else if (a == "--boot-can") {
        value(o.canSocket);
    } else if (a == "--can-bitrate") {
        o.canBitRate = static_cast<uint32_t>(numberValue(1000000, "--can-bitrate takes 0 to 1000000 (bit/s)"));
    } else if (a == "--can-fault") {
        std::string fault;
        value(fault);
        if (!error.empty()) return true;
        // Without a comma find gives npos and substr takes the whole text. "bus-off,after=3"
        // splits into the kind "bus-off" and the rest "after=3", of which number reads "3".
        const std::string kind = fault.substr(0, fault.find(','));
        if (kind == "bus-off")
            o.canNodeFault = kCanNodeBusOff;
        else if (kind == "reads-fail")
            o.canNodeFault = kCanNodeReadsFail;
        else if (kind == "sends-refused")
            o.canNodeFault = kCanNodeSendsRefused;
        else
            error = "--can-fault takes bus-off, reads-fail or sends-refused[,after=N]";
        const auto comma = fault.find(',');
        if (error.empty() && comma != std::string::npos) {
            const std::string rest = fault.substr(comma + 1);
            unsigned long after = 0;
            // rfind from position 0 tests for the prefix. Any other text is passed on as an empty
            // string, which number refuses with the message.
            number(rest.rfind("after=", 0) == 0 ? rest.substr(6) : std::string(), 1000000000, after,
                   "--can-fault: after=N expected");
            o.canFaultAfter = after;
        }
    } else if (a == "--boot-can-altid") {
        o.canAltIds = true;
    } else if (a == "--boot-node") {
        o.node = static_cast<unsigned>(numberValue(127, "--boot-node takes 0 to 127"));
    } else if (a == "--boot-icmp") {
        value(o.icmpAddress);
        // probe only serves the check; the address is kept as text and converted again in Start.
        in_addr probe{};
        if (error.empty() && inet_pton(AF_INET, o.icmpAddress.c_str(), &probe) != 1)
            error = "--boot-icmp takes an IPv4 address";
    } else if (a == "--driver-socket") {
        value(o.driverSocket);
    } else if (a == "--portio-model") {
        value(o.portioModel);
    } else if (a == "--portio-dongle") {
        o.dongleLpt = static_cast<unsigned>(numberValue(2, "--portio-dongle takes 0 (none), 1 or 2"));
    } else if (a == "--portio-card") {
        o.cardBase = static_cast<unsigned>(numberValue(0xFFF, "--portio-card takes an I/O base up to 0xFFF"));
    } else if (a == "--portio-fault") {
        std::string fault;
        value(fault);
        if (!error.empty()) return true;
        // Whether there is an equals sign is part of the check: "busy=5" gives 5 polls, while
        // "busy" without a number and "gone=1" with one are both refused.
        const auto eq = fault.find('=');
        const std::string kind = fault.substr(0, eq);
        unsigned long polls = 0;
        if (kind == "busy" && eq != std::string::npos) {
            number(fault.substr(eq + 1), 1000000, polls, "--portio-fault busy=N: N status reads expected");
            o.dongleFaults.busyPolls = static_cast<unsigned>(polls);
        } else if (kind == "error-status" && eq == std::string::npos) {
            o.dongleFaults.errorStatus = true;
        } else if (kind == "gone" && eq == std::string::npos) {
            o.dongleFaults.goneAfterOpen = true;
        } else {
            error = "--portio-fault takes busy=N, error-status or gone";
        }
    } else {
        return false;
    }
    return true;
}

std::string BootServeUsage()
{
    return "boot loader transports:\n"
           "  --boot-serial normal|fast   serial port on a pty (shown as QZ_COM1=path)\n"
           "  --boot-can PATH             simulated CAN bus socket (QZ_DEVSIM_CAN=PATH)\n"
           "  --boot-can-altid            alternative CAN identifiers\n"
           "  --can-bitrate N             bit rate of the CAN bus in bit/s (default any); nodes at\n"
           "                              another rate hear nothing and are not heard\n"
           "  --can-fault KIND[,after=N]  puts a CAN node's controller into a fault once it has\n"
           "                              sent N frames (default 0: from its start): bus-off,\n"
           "                              reads-fail, sends-refused\n"
           "  --boot-node N               node number on CAN (default 1)\n"
           "  --boot-icmp ADDRESS         ICMP echo at a local IPv4 address (root; kernel echo off)\n"
           "  --driver-socket PATH        driver manager stand-in with the dongle's service\n"
           "  --portio-model PATH         port I/O model (QZ_PORTIO_MODEL=PATH) with the parallel-port\n"
           "                              CAN dongle, a node on the --boot-can bus\n"
           "  --portio-dongle N           the dongle's parallel port: 1 (0x378, default), 2 (0x278),\n"
           "                              0 none (the port reads 0xFF)\n"
           "  --portio-card BASE          the ISA CAN card at I/O base BASE (e.g. 0x300)\n"
           "  --portio-fault KIND         dongle fault: busy=N (transmitter busy for N status reads\n"
           "                              after each frame), error-status, gone (unplugged once open)\n";
}

BootServe::BootServe() : impl_(std::make_unique<Impl>()) {}
// Stop keeps the server objects, so after an explicit Stop each server is stopped a second time
// here and has to bear that.
BootServe::~BootServe() { Stop(); }

// The first transport that fails ends the start with false. Those started before it keep running,
// and their lines stay in announce, until Stop or the destructor.
bool BootServe::Start(const BootServeOptions& o, std::vector<std::string>& announce, std::string& error)
{
    // Makes a separate boot loader for each transport that calls it, so that they share no
    // transfer state. Growing the vector moves only the pointers, and the boot loaders stay where
    // they are. The large form goes with blocks of 1024, the other with blocks of 7.
    auto device = [this, &o](bool large, uint16_t block) {
        impl_->devices.push_back(std::make_unique<LockedBootLoader>(DeviceOptions(large, block, o.applicationRunning)));
        return impl_->devices.back()->Handler();
    };
    if (!o.serial.empty()) {
        const bool fast = o.serial == "fast";
        impl_->pty = std::make_unique<PtyServer>(fast ? PtyServer::Framing::Fast : PtyServer::Framing::Normal,
                                                 device(fast, fast ? 1024 : 7));
        if (int err = impl_->pty->Start()) {
            error = std::string("serial port: ") + std::strerror(err);
            return false;
        }
        announce.push_back("QZ_COM1=" + impl_->pty->SlavePath());
    }
    if (!o.canSocket.empty()) {
        // Node 1 listens on 0x601 and answers on 0x581, or on 0x10F and 0x30A in the alternative
        // scheme. With node at most 127, as the parser ensures, the highest identifier is 0x6FA,
        // within the 11 bits of a standard CAN frame.
        const uint16_t request = static_cast<uint16_t>(o.canAltIds ? 0x107 + 8 * o.node : 0x600 + o.node);
        const uint16_t response = static_cast<uint16_t>(o.canAltIds ? 0x302 + 8 * o.node : 0x580 + o.node);
        impl_->can = std::make_unique<CanBusServer>(o.canSocket, request, response, device(false, 7));
        impl_->can->SetBitRate(o.canBitRate);
        // Set before Start, so that a fault with a count of 0 holds from the first frame.
        if (o.canNodeFault) impl_->can->InjectNodeFault(o.canNodeFault, o.canFaultAfter);
        if (int err = impl_->can->Start()) {
            error = std::string("CAN bus: ") + std::strerror(err);
            return false;
        }
        announce.push_back(std::string(kCanBusSocketVariable) + "=" + o.canSocket);
    }
    if (!o.icmpAddress.empty()) {
        // inet_addr gives the address in network byte order. It reports no error here, so the text
        // must already be valid, as the parser checks.
        impl_->icmp = std::make_unique<IcmpResponder>(inet_addr(o.icmpAddress.c_str()), device(true, 1024));
        if (int err = impl_->icmp->Start()) {
            error = std::string("ICMP: ") + std::strerror(err);
            return false;
        }
        announce.push_back("QZ_DEVSIM_ICMP=" + o.icmpAddress);
    }
    if (!o.driverSocket.empty()) {
        impl_->driver = std::make_unique<DriverStandin>(o.driverSocket);
        impl_->driver->AddService("CANPLXNT");
        impl_->driver->SetCanBus(o.canSocket);  // the dongle's driver reaches the same bus
        if (int err = impl_->driver->Start()) {
            error = std::string("driver manager: ") + std::strerror(err);
            return false;
        }
        announce.push_back("QZ_DRIVER_SOCKET=" + o.driverSocket);
    }
    if (!o.portioModel.empty()) {
        impl_->portio = std::make_unique<PortModelServer>(o.portioModel);
        if (o.dongleLpt != 0) {
            const uint16_t base = o.dongleLpt == 2 ? 0x278 : 0x378;
            impl_->portio->Add(std::make_shared<LptDongleModel>(base, o.canSocket, o.dongleFaults));
        }
        if (o.cardBase != 0) {
            // The card takes over only the busy polls; error-status and gone act on the dongle
            // alone.
            impl_->portio->Add(std::make_shared<IsaCardModel>(static_cast<uint16_t>(o.cardBase), o.canSocket,
                                                              IsaCardFaults{o.dongleFaults.busyPolls}));
        }
        if (int err = impl_->portio->Start()) {
            error = std::string("port model: ") + std::strerror(err);
            return false;
        }
        announce.push_back("QZ_PORTIO_MODEL=" + o.portioModel);
    }
    return true;
}

void BootServe::Stop()
{
    // A transport that was not asked for, or not reached after a failed start, has a null pointer
    // here.
    if (impl_->pty) impl_->pty->Stop();
    if (impl_->can) impl_->can->Stop();
    if (impl_->icmp) impl_->icmp->Stop();
    if (impl_->driver) impl_->driver->Stop();
    if (impl_->portio) impl_->portio->Stop();
}

}  // namespace qzsim
