#pragma once
// The whole program's forms on the in-process simulated device, with the main loop's timer
// stopped so that a test ticks it by hand; the link counts as open and online.
#include <cstdlib>

#include "LinkFixture.h"
#include "ProgramFixture.h"
#include "link/C_thrrcv.h"
#include "main/PrgFrm_Main.h"
#include "main/ProgramStart.h"

class MainLoopFixture : public LinkFixture {
protected:
    void SetUp() override
    {
        TestApp();
        ResetConfigGlobals();
        ResetMainState();
        LinkFixture::SetUp();
        const char* app = std::getenv("QZ_APP_DIR");
        SetProgramFolder(app ? app : QZ_APP_ROOT);
        UsePrivateInstanceLock();
        CreateForms();
        Frm_Main->Timer1.stop();
        // The link is open already: the main loop goes straight to sending and polling.
        LinkState.DeviceOpened = 1;
        LinkState.DeviceOnline = 1;
        LinkState.DeviceAvailable = 1;
    }

    void TearDown() override
    {
        // The main window ends the receive thread it finds.
        thread.release();
        DestroyForms();
        ReleaseInstanceLock();
        LinkFixture::TearDown();
    }

    ScriptedPrompts prompts;
};
