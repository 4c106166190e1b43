#pragma once
// A simulated device served in-process on its HID socket, and the link opened on it with the
// receive thread running. Time-outs read the fixture's clock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "DevsimServer.h"
#include "link/C_thrrcv.h"
#include "link/DeviceMessage.h"

class LinkFixture : public ::testing::Test {
protected:
    // Clock of the link: `now`, advanced by `step` at every read.
    std::atomic<uint32_t> now{1000};
    std::atomic<uint32_t> step{0};

    std::unique_ptr<qzsim::DeviceModel> model;
    std::unique_ptr<qzsim::DevsimServer> server;
    std::unique_ptr<C_ThrRcv> thread;

    // Profile to serve; tests may change it before SetUp through the constructor.
    virtual qzsim::DeviceProfile Profile() { return qzsim::MakeProfile("standard"); }

    void SetUp() override;
    void TearDown() override;

    // Starts serving and opens the link (called by SetUp unless a test wants to do it itself).
    virtual void StartDevice();
    bool OpenLink();

public:
    // Waits (real time, bounded) until f() holds.
    template <class F>
    static bool Eventually(F f, int ms = 3000);

protected:
    void AddFault(const qzsim::Fault& f) { model->AddFault(f); }
    qzsim::Fault MakeFault(qzsim::FaultKind kind, uint8_t command = 0);
};

// Resets every module-level value of the link to its start-up state.
void ResetLinkState();

template <class F>
bool LinkFixture::Eventually(F f, int ms)
{
    for (int i = 0; i < ms / 2; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return f();
}
