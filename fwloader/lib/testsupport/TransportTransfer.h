// Test support: the fixture of a transfer against the boot loader behind one of the simulator's
// transports (a pty, ICMP in a private network, the simulated CAN bus).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Fwldrdll.h"
#include "SimTransport.h"
#include "TestEnv.h"

namespace fwltest {

// A download object against the boot loader behind one of the simulator's transports. The
// fixture of each transport makes the device, starts the transport, opens the driver and makes
// the object. The transport, a member of that fixture, goes before these members: the device
// outlives the transport's thread that calls it.
template <class Base = ::testing::Test>
class TransportTransfer : public Base {
protected:
    short Hex(const std::string& file)
    {
        return sndHex->HexDownload(nullptr, nullptr, 1, file.c_str(), 0x8000, 2, 0, 15, 0, 0, 1, 0, 0, -1, 0, 1);
    }
    short Upload(const std::string& file, unsigned short segment, unsigned short offset, unsigned long count)
    {
        return sndHex->BinUpload(nullptr, nullptr, 1, file.c_str(), 0, segment, offset, count, 0, 1, 0, 0, 1);
    }

    RecordingConsole console;
    TempDir dir;
    std::unique_ptr<LockedBootLoader> device;
    std::unique_ptr<C_SndHex> sndHex;
};

}  // namespace fwltest
