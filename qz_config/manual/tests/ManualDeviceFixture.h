#pragma once
// Manual mode opened from the main window's menu against the simulated device (online from the
// start), with the device's run service at hand: what the device received and whether it steps.
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "ManualFixture.h"
#include "main/PrgFrm_Main.h"
#include "manual/UDlg_ManualX.h"
#include "run/RunService.h"

class ManualDeviceBase : public ManualWindowBase {
protected:
    qzsim::RunService* run = nullptr;

    void SetUp() override
    {
        ManualWindowBase::SetUp();
        model->Locked([&](qzsim::DeviceModel& m) {
            run = m.Extension<qzsim::RunService>();
            return 0;
        });
        ASSERT_NE(run, nullptr);
        GoOnline();
    }

    // Runs `body` once manual mode is shown (from the menu, or by `enter`), then closes the window.
    void InManualMode(const std::function<void()>& body, const std::function<void()>& enter = nullptr)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || !Dlg_ManualX->isVisible()) return;
            ran = true;
            poll.stop();
            body();
            Dlg_ManualX->close();
        });
        poll.start();
        if (enter)
            enter();
        else
            Frm_Main->ManualMode1->trigger();
        poll.stop();
        EXPECT_TRUE(ran);
    }

    // Manual mode's single-scan page in front, its window active; the window.
    static TDlg_ManualX* OnSinglePage()
    {
        Dlg_ManualX->PGC_ManualX->setCurrentIndex(MANUAL_PAGE_SINGLE);
        QApplication::setActiveWindow(Dlg_ManualX);
        return Dlg_ManualX;
    }

    // Ticks of the main loop, each followed by the device's answer, until `done` (at most 30).
    bool RunUntil(const std::function<bool()>& done)
    {
        for (int k = 0; k < 30; ++k) {
            if (done()) return true;
            Rounds(1);
        }
        return done();
    }
    void Rounds(int n)
    {
        for (int k = 0; k < n; ++k) {
            Tick();
            WaitReport(3000);
        }
    }
    bool Stepping()
    {
        return model->Locked([&](qzsim::DeviceModel&) { return run->stepping(); });
    }

    // Sub-commands (and byte 1) of the direct commands the device received.
    std::vector<std::pair<int, int>> DeviceDirectCommands()
    {
        return model->Locked([&](qzsim::DeviceModel&) {
            std::vector<std::pair<int, int>> out;
            for (const auto& p : run->received()) out.emplace_back(p[0], p[1]);
            return out;
        });
    }
};
