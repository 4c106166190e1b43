/*
 * Sets up a simulated device on one channel and gives the command line that makes the loader reach
 * it. Start must come first: it records the channel and creates the boot loader and its server,
 * which WithBoot and Command then use. USB keeps its boot loader in a shared pointer installed in
 * model_, the other channels in boot_, whose handler is given to their server. Socket paths,
 * address and node must agree between Start and Command.
 */
#include "ServedBootLoader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "CanBusServer.h"
#include "DevsimBootLoader.h"
#include "DevsimServer.h"
#include "IcmpResponder.h"
#include "LockedBootLoader.h"
#include "PrivateNetwork.h"
#include "PtyServer.h"

namespace fwldr::test {
namespace {

constexpr const char* kDeviceAddress = "10.77.0.11";
// The CANopen node of the device on the simulated bus (K:5 in the job script).
constexpr int kCanNode = 5;

}  // namespace

// The names stand in the order of Channel, whose value is the index; a new channel needs its name
// at the same place.
const char* ChannelName(Channel channel)
{
    static const char* const names[] = {"Usb", "Serial", "SerialFast", "Can", "Ethernet"};
    return names[static_cast<int>(channel)];
}

ServedBootLoader::ServedBootLoader(const TempDir& dir) : dir_(dir) {}

ServedBootLoader::~ServedBootLoader()
{
    if (usb_) usb_->Stop();
    if (pty_) pty_->Stop();
    if (bus_) bus_->Stop();
    if (icmp_) icmp_->Stop();
}

void ServedBootLoader::Start(Channel channel)
{
    channel_ = channel;
    qzsim::BootLoaderServer::Options o;
    o.flash = qzsim::FlashOfType;
    switch (channel) {
    case Channel::Usb: {
        o.largeForm = true;
        o.blockSize = 62;
        usbBoot_ = std::make_shared<qzsim::BootLoaderServer>(o);
        qzsim::InstallBootLoader(model_, usbBoot_);
        usb_ = std::make_unique<qzsim::DevsimServer>(model_, dir_.Path() + "hid.sock");
        std::string error;
        // A failed ASSERT returns from Start only; when SetUp calls it, the fatal failure also
        // keeps the test body from running.
        ASSERT_TRUE(usb_->Start(&error)) << error;
        break;
    }
    case Channel::Serial:
    case Channel::SerialFast: {
        const bool fast = channel == Channel::SerialFast;
        o.largeForm = fast;
        o.blockSize = fast ? 1024 : 7;
        boot_ = std::make_unique<qzsim::LockedBootLoader>(o);
        pty_ = std::make_unique<qzsim::PtyServer>(
            fast ? qzsim::PtyServer::Framing::Fast : qzsim::PtyServer::Framing::Normal, boot_->Handler());
        ASSERT_EQ(pty_->Start(), 0);
        break;
    }
    case Channel::Can:
        o.largeForm = false;
        o.blockSize = 7;
        boot_ = std::make_unique<qzsim::LockedBootLoader>(o);
        // CANopen puts the node number into the identifiers: requests to node 5 carry 0x600 + 5 =
        // 0x605, its answers 0x580 + 5 = 0x585.
        bus_ = std::make_unique<qzsim::CanBusServer>(dir_.Path() + "can.sock", 0x600 + kCanNode, 0x580 + kCanNode,
                                                     boot_->Handler());
        ASSERT_EQ(bus_->Start(), 0);
        break;
    case Channel::Ethernet: {
        // An empty text means the network was entered. The skip returns before boot_ and icmp_
        // exist.
        const std::string why = qzsim::EnterPrivateNetwork(kDeviceAddress);
        if (!why.empty()) GTEST_SKIP() << "needs a private network namespace (runs as root in CI): " << why;
        o.largeForm = true;
        o.blockSize = 1024;
        boot_ = std::make_unique<qzsim::LockedBootLoader>(o);
        icmp_ = std::make_unique<qzsim::IcmpResponder>(inet_addr(kDeviceAddress), boot_->Handler());
        ASSERT_EQ(icmp_->Start(), 0);
        break;
    }
    }
}

void ServedBootLoader::WithBoot(const std::function<void(qzsim::BootLoaderServer&)>& f)
{
    // usbBoot_ is set for USB alone, where the lock is the model's; the other channels go through
    // boot_ instead.
    if (usbBoot_) {
        model_.Locked([&](qzsim::DeviceModel&) {
            f(*usbBoot_);
            return 0;
        });
    } else {
        boot_->With(f);
    }
}

// Writes job.DAT, but passes its path without the ending. For SerialFast with the flag "%" the
// arguments are H:E, #, %, the path of job, ), ! and N: with the file. Environment entries are
// appended to `options`, so one that is used again collects them.
std::vector<std::string> ServedBootLoader::Command(const std::string& job, const std::string& file,
                                                   ChildOptions& options, const std::vector<std::string>& flags) const
{
    std::string script, sign;
    switch (channel_) {
    case Channel::Usb:
        script = "O:QZ!Talvo[_,!]9\n";
        sign = "=";
        options.extraEnv.push_back("QZ_DEVSIM=" + usb_->path());
        break;
    case Channel::Serial:
    case Channel::SerialFast:
        script = "D:4\nC:1\n";
        sign = "#";
        options.extraEnv.push_back("QZ_COM1=" + pty_->SlavePath());
        break;
    case Channel::Can:
        script = "B:6\nP:2\nK:" + std::to_string(kCanNode) + "\n";
        sign = "(";
        options.extraEnv.push_back("QZ_DEVSIM_CAN=" + dir_.Path() + "can.sock");
        options.extraEnv.push_back(std::string("QZ_CANIF_DIR=") + QZ_CANSIM_DIR + "/full");
        break;
    case Channel::Ethernet:
        script = std::string("Y:") + kDeviceAddress + "\n";
        sign = "&";
        break;
    }
    dir_.Write("job.DAT", script + job);
    std::vector<std::string> args = {"H:E", sign};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {dir_.Path() + "job", ")"});
    if (channel_ == Channel::SerialFast) args.push_back("!");  // the fast protocol
    args.push_back("N:" + file);
    return args;
}

}  // namespace fwldr::test
