// The simulator's boot loader served in this process over one of the channels of fwldr32: USB
// (the simulator's HID socket), the serial link (a pty, normal or fast framing), CAN (the
// simulated bus) or Ethernet (ICMP in a private network); and what a run of the built fwldr32
// needs to reach it there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BootLoaderServer.h"
#include "ChildProcess.h"
#include "DeviceModel.h"
#include "TempDir.h"

namespace qzsim {
class CanBusServer;
class DevsimServer;
class IcmpResponder;
class LockedBootLoader;
class PtyServer;
}  // namespace qzsim

namespace fwldr::test {

enum class Channel { Usb, Serial, SerialFast, Can, Ethernet };

// The channel as a part of a test's name.
const char* ChannelName(Channel channel);

class ServedBootLoader {
public:
    // The sockets and the job script go into `dir`, which outlives this.
    explicit ServedBootLoader(const TempDir& dir);
    ~ServedBootLoader();  // stops serving
    ServedBootLoader(const ServedBootLoader&) = delete;
    ServedBootLoader& operator=(const ServedBootLoader&) = delete;

    // Serves a boot loader that knows the flash of each type, with the segment form and block
    // size of the channel's device. Called from a fixture's SetUp: the test fails when the
    // channel's server does not start, and is skipped where no private network can be entered.
    void Start(Channel channel);

    // The boot loader, under the lock of the thread that serves it.
    void WithBoot(const std::function<void(qzsim::BootLoaderServer&)>& f);

    // A run of fwldr32 over the channel, with the job script lines `job` and the file `file`:
    // writes the job script (the channel's lines first), adds the channel's environment to
    // `options` and gives the command line, with `flags` after the channel's sign.
    std::vector<std::string> Command(const std::string& job, const std::string& file, ChildOptions& options,
                                     const std::vector<std::string>& flags = {}) const;

    // The server of the channel (null for the others), for what the way to the device does.
    qzsim::DevsimServer* Usb() const { return usb_.get(); }
    qzsim::PtyServer* Pty() const { return pty_.get(); }
    qzsim::CanBusServer* Bus() const { return bus_.get(); }
    qzsim::IcmpResponder* Icmp() const { return icmp_.get(); }

private:
    const TempDir& dir_;
    Channel channel_ = Channel::Usb;
    qzsim::DeviceModel model_;
    std::shared_ptr<qzsim::BootLoaderServer> usbBoot_;
    std::unique_ptr<qzsim::DevsimServer> usb_;
    std::unique_ptr<qzsim::LockedBootLoader> boot_;
    std::unique_ptr<qzsim::PtyServer> pty_;
    std::unique_ptr<qzsim::CanBusServer> bus_;
    std::unique_ptr<qzsim::IcmpResponder> icmp_;
};

}  // namespace fwldr::test
