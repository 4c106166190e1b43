#pragma once
// For the tests of the adapter libraries that drive their card by port I/O: the simulated CAN bus,
// the simulator's port model with the card's register-level model on it (the card a node on that
// bus), a probe node on the other side of the bus, and the library's port I/O pointed at the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "CanBusPacket.h"
#include "CanBusProbe.h"
#include "CanBusServer.h"
#include "PortIo.h"
#include "PortModelServer.h"

namespace caniftest {

// `Card` is the model of the card under test: Register(reg) reads one of its registers, Hear(frame)
// puts a frame from the bus into it.
template <class Card>
class PortModelTest : public ::testing::Test {
protected:
    // Starts the bus and makes the port model (serving nothing yet); their sockets are named after
    // `name` and this process. The test then puts `card` (and any further model) on `ports`.
    void StartBus(const std::string& name)
    {
        const std::string base = "/tmp/qz_" + name + "_" + std::to_string(getpid());
        bus = std::make_unique<qzsim::CanBusServer>(base + "_can.sock", 0x7F0, 0x7F1, nullptr);
        ASSERT_EQ(bus->Start(), 0);
        ports = std::make_unique<qzsim::PortModelServer>(base + "_io.sock");
    }
    // Serves the models on the port model, points the library's port I/O at it and connects the
    // probe node to the bus.
    void StartPorts()
    {
        ASSERT_EQ(ports->Start(), 0);
        setenv(qzplatform::kPortIoModelVariable, ports->SocketPath().c_str(), 1);
        ASSERT_EQ(probe.Connect(bus->SocketPath()), 0);
    }
    // Stops what was started; the library is unloaded before.
    void StopBusAndPorts()
    {
        if (ports) ports->Stop();
        if (bus) bus->Stop();
        unsetenv(qzplatform::kPortIoModelVariable);
    }

    uint8_t Register(uint8_t reg)
    {
        return ports->Locked([&] { return card->Register(reg); });
    }
    // The card receives a frame from the bus.
    void Hear(uint16_t id, std::vector<uint8_t> data, uint8_t kind = qzsim::kCanKindData)
    {
        qzsim::CanBusFrame f;
        f.id = id;
        f.kind = kind;
        f.length = static_cast<uint8_t>(data.size());
        for (size_t i = 0; i < data.size(); ++i) f.data[i] = data[i];
        ports->Locked([&] { card->Hear(f); });
    }

    std::unique_ptr<qzsim::CanBusServer> bus;
    std::unique_ptr<qzsim::PortModelServer> ports;
    std::shared_ptr<Card> card;
    qzsim::CanBusProbe probe;
};

}  // namespace caniftest
