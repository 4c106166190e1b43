/*
 * Runs a simulated device behind a socket inside the test process and opens the link on it for
 * each test. SetUp resets the link's module-level values, puts the fixture's clock behind the
 * time-outs, starts the model and its server, then opens the port and resumes the receive thread.
 * TearDown takes these down again from the link's side to the model and restores the global
 * settings it lists.
 */
#include "LinkFixture.h"

#include <cstdlib>

#include "link/DeviceIdentity.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"
#include "testsupport/ImageStateReset.h"

void ResetLinkState()
{
    ResetLinkAndIdentity();
    HidReportsReplaced = 0;  // as counted at the main loop's last request
    ProgramParamVersion = 0x32333443;
    FamilyFlag10 = 1;
    LinkDebugOutput = nullptr;
}

void LinkFixture::SetUp()
{
    ResetLinkState();
    SetTickSource([this] { return now.fetch_add(step.load()); });
    HidReconnectPauseMs = 20;
    StartDevice();
    ASSERT_TRUE(OpenLink());
}

void LinkFixture::StartDevice()
{
    model = std::make_unique<qzsim::DeviceModel>(Profile());
    server = std::make_unique<qzsim::DevsimServer>(*model, qzsim::DevsimServer::DefaultSocketPath());
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    ::setenv("QZ_DEVSIM", server->path().c_str(), 1);
}

bool LinkFixture::OpenLink()
{
    int error = 0;
    if (!UsbOpen(1, &error)) return false;
    thread = std::make_unique<C_ThrRcv>(true);
    ReceiveThread = thread.get();
    thread->Resume();
    // Both handles are connected once the simulator counts the reading one.
    return Eventually([this] { return server->ClientCount() >= 1; });
}

void LinkFixture::TearDown()
{
    // The port closes first, and the global pointer is cleared before the thread object it points
    // to is destroyed. The server goes before the model, because it was built on a reference to
    // it.
    UsbClose(0, nullptr);
    ReceiveThread = nullptr;
    thread.reset();
    if (server) server->Stop();
    server.reset();
    model.reset();
    ::unsetenv("QZ_DEVSIM");
    SetTickSource(nullptr);
    HidReconnectPauseMs = 1000;
    HidConnected = 0;
}

qzsim::Fault LinkFixture::MakeFault(qzsim::FaultKind kind, uint8_t command)
{
    qzsim::Fault f;
    f.kind = kind;
    f.command = command;
    return f;
}
