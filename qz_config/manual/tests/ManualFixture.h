#pragma once
// The program's forms as at start-up (MainFixture) with manual mode's own state reset, and
// helpers to fill the function list and read what the manual window queued.
#include <QPushButton>
#include <vector>

#include "MainFixture.h"
#include "RoundLed.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "config/FunctionRows.h"
#include "editors/ProgramState.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"
#include "main/MainState.h"
#include "manual/ManualState.h"
#include "manual/UDlg_ManualX.h"
#include "texts/DatenPfad.h"
#include "texts/ui/TPanel.h"

template <class Base>
class ManualFixtureOf : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        ResetManualState();
        ManualModeRequest = 0;
        FamilyFlag10 = 0;
        FamilyFlag40 = 0;
        DeviceTypeByte = 0x21;
        DeviceParamVersion = 0x2A2F3425;
        MessageQueue = TMessageQueue{};
        ASSERT_NE(Dlg_ManualX, nullptr);
        d = Dlg_ManualX;
    }
    void TearDown() override
    {
        if (d && d->isVisible()) d->hide();
        ResetManualState();
        ManualModeRequest = 0;
        MessageQueue = TMessageQueue{};
        Base::TearDown();
    }

    TDlg_ManualX* d = nullptr;

    // A used plain function, or a member of the cluster at n & ~3 (flags by its position).
    static void UseFunction(int n, bool clusterMember = false)
    {
        FunctionRecord& f = CurrentImage.Functions[n];
        f.Used = 1;
        f.Flags = clusterMember ? uint16_t(FLAG_CLUSTER_MEMBER | ((n % 4) << 2)) : 0;
        f.Mode = 1;
        f.Tolerance = 300;
        f.TeachAngle = 9000;
        f.NextFunction = -1;
        f.NextFunctionKO = -1;
    }
    static void UseCluster(int base)
    {
        for (int n = base; n < base + 4; ++n) UseFunction(n, true);
    }

    // The queued messages, oldest (sent first) first.
    static std::vector<DeviceMessage> Queued()
    {
        std::vector<DeviceMessage> out;
        for (int k = MessageQueue.Count - 1; k >= 0; --k) out.push_back(MessageQueue.Slots[k]);
        return out;
    }
    // Their sub-commands.
    static std::vector<int> QueuedSubs()
    {
        std::vector<int> subs;
        for (const DeviceMessage& m : Queued()) subs.push_back(m[4]);
        return subs;
    }
};

using ManualWindowBase = ManualFixtureOf<MainFixture>;
