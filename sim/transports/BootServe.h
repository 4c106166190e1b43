#pragma once
// The boot loader on the transports other than USB, for the simulator program: the serial port
// (a pty, normal or fast frames), the simulated CAN bus, ICMP echo at a device address (in a
// network the caller has set up), the driver manager stand-in with the dongle's service, and the
// port model with the register-level parallel-port dongle and ISA card on that bus.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IsaCardModel.h"
#include "LptDongleModel.h"

namespace qzsim {

struct BootServeOptions {
    std::string serial;               // "normal" or "fast"; empty = no serial port
    std::string canSocket;            // path of the CAN bus socket; empty = no CAN bus
    bool canAltIds = false;           // the alternative identifier scheme
    unsigned node = 1;                // node number of the device on CAN
    uint32_t canBitRate = 0;          // bit rate of the CAN bus in bit/s; 0 = any
    uint32_t canNodeFault = 0;        // CanNodeFault bits a node's controller is put into
    size_t canFaultAfter = 0;         // ... once it has sent this many frames
    std::string icmpAddress;          // dotted IPv4 address; empty = no Ethernet
    std::string driverSocket;         // path of the driver manager socket; empty = none
    bool applicationRunning = false;  // the first request meets the application, which restarts
    std::string portioModel;          // path of the port model socket; empty = none
    unsigned dongleLpt = 1;           // parallel port of the dongle model (1 or 2; 0 = no dongle)
    LptDongleModel::Faults dongleFaults;
    unsigned cardBase = 0;  // I/O base of the ISA card model; 0 = no card
};

// Takes one argument (and its value) of the boot loader's transports; false when it is none of
// them. On a bad value, error is set.
bool ParseBootServeArgument(int argc, char** argv, int& i, BootServeOptions& options, std::string& error);
std::string BootServeUsage();

class BootServe {
public:
    BootServe();
    ~BootServe();
    // Starts what the options ask for; the lines to show ("NAME=value") go to announce.
    bool Start(const BootServeOptions& options, std::vector<std::string>& announce, std::string& error);
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qzsim
