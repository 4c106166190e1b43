#pragma once
// The program's forms created as at start-up, on a copy of the staged program folder, with the
// main timer stopped and its tick driven by hand; a simulated device served in-process (or
// none), scripted prompts, and the link's clock under the test's control.
#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <memory>
#include <string>

#include "DevsimServer.h"
#include "config/ConfigService.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScriptedPrompts.h"

class QAction;
class TFrm_Main;

// Resets the state of the configuration and the transfer to the program's start.
void ResetProgramState();

class MainFixture : public ::testing::Test {
protected:
    std::atomic<uint32_t> now{1000};
    std::unique_ptr<qzsim::DeviceModel> model;
    std::unique_ptr<qzsim::DevsimServer> server;
    std::unique_ptr<qzsim::ConfigService> config;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::string appDir;   // the program folder of the test
    std::string lockDir;  // where the single-instance lock lives

    // Serve a simulated device (the default) or none.
    virtual bool WithDevice() { return true; }
    virtual qzsim::DeviceProfile Profile() { return qzsim::MakeProfile("standard"); }

    void SetUp() override;
    void TearDown() override;

    // One tick of the main loop.
    void Tick();
    // Waits (real time, bounded) until the device's answer is in the receive slot.
    static bool WaitReport(int ms = 10000);
    // Ticks until the device is online and a status answer was decoded.
    void GoOnline();
    // Reads the device's configuration as the user does, once the status answer outstanding is in
    // (the transfer takes it first): the source choice answered with the device button. Returns
    // what SelectAndLoadConfiguration returns.
    int LoadFromDeviceThroughSourceChoice();
    // Ends the fixture's forms and puts the link's and the program's state back to the start,
    // for a test that starts the program again.
    void EndFormsForANewStart();
    // Ticks through one status request and its answer.
    void StatusRound();
    // Runs the menu `entry` with the main loop ticking while its wait window is open, each tick
    // once the answer it looks for is in; the window is closed by hand after `ticks` ticks at the
    // latest. True when the main loop closed it.
    bool RunWithTimer(QAction* entry, int ticks = 3000);
    // Ticks until the message queue is empty and every acknowledge is in, then `rounds` status
    // rounds more (the device's results reach the decoding).
    void DrainQueue(int rounds = 4);
    // Changes the simulated device's status record.
    template <class F>
    void SetStatus(F f)
    {
        model->Locked([&](qzsim::DeviceModel& m) {
            f(m.status());
            return 0;
        });
    }
    // The device takes every request with the command byte `command` (0: every request) from now
    // on and answers none, until its faults are cleared.
    void FallSilent(uint8_t command = 0)
    {
        qzsim::Fault silent;
        silent.kind = qzsim::FaultKind::NoAnswer;
        silent.command = command;
        silent.count = -1;
        model->AddFault(silent);
    }
    // Command bytes of the requests the device received, in order, since the last ClearReceived.
    std::vector<uint8_t> ReceivedCommands();
    void ClearReceived();
    // Waits (real time, bounded) until the device has taken in `count` requests since the last
    // ClearReceived. A request still in the socket when a fault is cleared would be answered
    // late, as if the device had come back.
    bool WaitReceived(size_t count, int ms = 10000);
};
