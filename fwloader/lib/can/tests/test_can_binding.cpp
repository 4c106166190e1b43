// Binding the adapter libraries: the test adapters of the simulator, loaded by path from the
// adapter folder, and the driver service of the dongle through the driver manager stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "CanBusPacket.h"
#include "CanBusServer.h"
#include "CanDriver.h"
#include "DriverStandin.h"
#include "FwlCore.h"

namespace {

// Each variant is a folder of its own, so a test picks an adapter behaviour through the folder
// setting while the library file names stay the same.
std::string Variant(const char* name) { return std::string(QZ_CANSIM_DIR) + "/" + name; }

// Gives each test its own environment and puts the process-wide driver state back afterwards,
// since the bound module and DrvInitializedF outlive a single test.
class CanBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side from sharing a socket.
        socketPath = "/tmp/qz_candrv_" + std::to_string(getpid()) + ".sock";
        busPath = "/tmp/qz_canbus_" + std::to_string(getpid()) + ".sock";
        setenv("QZ_DRIVER_SOCKET", socketPath.c_str(), 1);
        setenv(qzsim::kCanBusSocketVariable, busPath.c_str(), 1);
        C_SndHex::DrvInitializedF = DRV_NONE;
        fwl::SetCanLibraryFolder(Variant("full"));
    }
    void TearDown() override
    {
        C_SndHex::DrvCloseCAN();
        // DrvCloseCAN does nothing while DrvInitializedF is DRV_NONE, which is how tests calling
        // LoadCanDriver directly leave it; their library is released here.
        if (fwl::CanDriverBound()) UnloadCanDriver(DRV_CAN_PEAK);
        C_SndHex::DrvInitializedF = DRV_NONE;
        fwl::SetCanLibraryFolder("");
        unsetenv("QZ_DRIVER_SOCKET");
    }
    std::string socketPath;
    std::string busPath;
};

}  // namespace

TEST_F(CanBinding, BindsThePlainEntryPointsOfTheAdapterLibrary)
{
    ASSERT_EQ(LoadCanDriver(DRV_CAN_PEAK), 0);
    EXPECT_TRUE(fwl::CanDriverBound());
    const CanEntryPoints& e = fwl::CanEntries;
    EXPECT_TRUE(e.CANReset && e.CANError && e.CANOpenDevice && e.CANCloseDevice && e.CANOpenSndObj && e.CANOpenRcvObj &&
                e.CANCloseObj && e.CANRcvReady && e.CANRdMsg && e.CANSndReady && e.CANWrMsg);
    UnloadCanDriver(DRV_CAN_PEAK);
    EXPECT_FALSE(fwl::CanDriverBound());
    // A stale pointer here would lead into the released library, so the unload must also clear the
    // table.
    EXPECT_EQ(fwl::CanEntries.CANOpenDevice, nullptr);
}

// Covers two ways to 0xA003: a kind refused before any file is tried, and a supported kind whose
// file is not in the folder.
TEST_F(CanBinding, RefusesKindsWithoutALibraryHere)
{
    for (uint32_t kind : {1u, 3u, 4u, 5u, 7u, 0u}) {
        EXPECT_EQ(static_cast<uint16_t>(LoadCanDriver(kind)), 0xA003) << kind;
        EXPECT_FALSE(fwl::CanDriverBound());
    }
    EXPECT_EQ(static_cast<uint16_t>(C_SndHex::DrvInitCAN_ISA(4, 5, 0x300)), 0xA003);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
    fwl::SetCanLibraryFolder("/nonexistent/folder");
    EXPECT_EQ(static_cast<uint16_t>(LoadCanDriver(DRV_CAN_PEAK)), 0xA003);
}

// The library itself loads, but CANOpenDevice stays null. The unbound state afterwards shows that
// LoadCanDriver let go of a module it had already loaded.
TEST_F(CanBinding, ALibraryWithoutARequiredEntryPointIsNotBound)
{
    fwl::SetCanLibraryFolder(Variant("no_open_device"));
    EXPECT_EQ(static_cast<uint16_t>(LoadCanDriver(DRV_CAN_PEAK)), 0xA005);
    EXPECT_FALSE(fwl::CanDriverBound());
    EXPECT_EQ(static_cast<uint16_t>(C_SndHex::DrvInitCANPeak(8, 0)), 0xA005);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
    fwl::SetCanLibraryFolder(Variant("full"));
    EXPECT_EQ(LoadCanDriver(DRV_CAN_PEAK), 0) << "binds afresh afterwards";
}

// Gives the same 0xA005 as a missing entry point, but one step later: binding succeeds and
// CANOpenDevice then reports failure, so OpenCanDriver has to undo the binding.
TEST_F(CanBinding, AnAdapterThatDoesNotOpenLeavesNothingBound)
{
    fwl::SetCanLibraryFolder(Variant("open_fails"));
    EXPECT_EQ(static_cast<uint16_t>(C_SndHex::DrvInitCANPeak(8, 0)), 0xA005);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
    EXPECT_FALSE(fwl::CanDriverBound());
}

TEST_F(CanBinding, OpensAndClosesTheAdapterOnTheBus)
{
    qzsim::CanBusServer bus(busPath, 0x601, 0x581, [](const qzsim::Frame& f) { return f; });
    ASSERT_EQ(bus.Start(), 0);
    ASSERT_EQ(C_SndHex::DrvInitCANPeak(8, 0), 0);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_CAN_PEAK);
    // Only the flag is changed, to pose as an open serial driver; the CAN library stays bound. The
    // flag is put back below so that the real close can run.
    C_SndHex::DrvInitializedF = DRV_V24;
    C_SndHex::DrvCloseCAN();
    EXPECT_TRUE(fwl::CanDriverBound()) << "closing the CAN driver while the serial one is open does nothing";
    C_SndHex::DrvInitializedF = DRV_CAN_PEAK;
    C_SndHex::DrvCloseCAN();
    EXPECT_FALSE(fwl::CanDriverBound());
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
}

// Walks through the service's states in order: no manager, manager without the service, service
// stopped, service already running, and an adapter that refuses to open. Each stage relies on the
// one before having left the dongle unbound.
TEST_F(CanBinding, TheDongleStartsItsDriverServiceFirstAndStopsItAtTheEnd)
{
    qzsim::CanBusServer bus(busPath, 0x601, 0x581, [](const qzsim::Frame& f) { return f; });
    ASSERT_EQ(bus.Start(), 0);
    {
        // No driver manager: the service cannot start, no library is tried.
        EXPECT_EQ(static_cast<uint16_t>(LoadCanDriver(DRV_CAN_DONGLE)), 0xA006);
        EXPECT_FALSE(fwl::CanDriverBound());
    }
    qzsim::DriverStandin manager(socketPath);
    ASSERT_EQ(manager.Start(), 0);
    // The connection now succeeds and the start fails with 3 instead of 1; LoadCanDriver reports
    // both as 0xA006.
    EXPECT_EQ(static_cast<uint16_t>(LoadCanDriver(DRV_CAN_DONGLE)), 0xA006) << "no such service";
    // The failed start has dropped its connection, so the stop returns 0 without asking the
    // manager, which would not know the service.
    EXPECT_EQ(StopDriverService("CANPLXNT"), 0) << "nothing was started: nothing to stop";

    manager.AddService("CANPLXNT");
    ASSERT_EQ(C_SndHex::DrvInitCANDon(4, 1), 0);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_CAN_DONGLE);
    EXPECT_TRUE(manager.IsRunning("CANPLXNT"));
    C_SndHex::DrvCloseCAN();
    EXPECT_FALSE(manager.IsRunning("CANPLXNT"));
    EXPECT_EQ(manager.Stops("CANPLXNT"), 1);

    // Already running counts as started, and is stopped all the same.
    manager.AddService("CANPLXNT", true);
    ASSERT_EQ(LoadCanDriver(DRV_CAN_DONGLE), 0);
    EXPECT_TRUE(fwl::CanDriverBound());
    // Binding again first unbinds, with the service stop of the requested kind.
    ASSERT_EQ(LoadCanDriver(DRV_CAN_DONGLE), 0);
    // One stop, from the rebinding alone: the stop of the earlier stage no longer counts once the
    // service has been added again.
    EXPECT_EQ(manager.Stops("CANPLXNT"), 1);
    // One start for each of the two loads; the first counts although the service was already
    // running.
    EXPECT_EQ(manager.Starts("CANPLXNT"), 2);
    UnloadCanDriver(DRV_CAN_DONGLE);
    EXPECT_FALSE(manager.IsRunning("CANPLXNT"));

    // The adapter does not open: unbound again, with the service stopped.
    manager.AddService("CANPLXNT");
    fwl::SetCanLibraryFolder(Variant("open_fails"));
    EXPECT_EQ(static_cast<uint16_t>(C_SndHex::DrvInitCANDon(4, 1)), 0xA005);
    EXPECT_FALSE(manager.IsRunning("CANPLXNT"));
    // Comes from the UnloadCanDriver call in OpenCanDriver's failure path, as DrvCloseCAN was not
    // called.
    EXPECT_EQ(manager.Stops("CANPLXNT"), 1);
    EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE);
}

TEST_F(CanBinding, TheOlderFamilyBindsThePortIoLibrariesWithoutADriverService)
{
    qzsim::DriverStandin manager(socketPath);
    manager.AddService("CANPLXNT");
    ASSERT_EQ(manager.Start(), 0);
    // Takes effect at once, because OlderSystemFamily reads the variable on each load.
    setenv("QZ_CAN_FAMILY", "9x", 1);
    EXPECT_EQ(static_cast<uint16_t>(LoadCanDriver(DRV_CAN_PEAK)), 0xA007);
    EXPECT_FALSE(fwl::CanDriverBound());
    // Bound by the older family's file names, which the newer family does not know.
    ASSERT_EQ(LoadCanDriver(DRV_CAN_DONGLE), 0);
    EXPECT_TRUE(fwl::CanDriverBound());
    UnloadCanDriver(DRV_CAN_DONGLE);
    EXPECT_EQ(manager.Starts("CANPLXNT"), 0);
    // UnloadCanDriver does call StopDriverService for the dongle, but without a connection no stop
    // reaches the manager.
    EXPECT_EQ(manager.Stops("CANPLXNT"), 0);
    ASSERT_EQ(LoadCanDriver(DRV_CAN_ISA), 0);
    EXPECT_TRUE(fwl::CanDriverBound());
    UnloadCanDriver(DRV_CAN_ISA);
    // Any other value keeps the newer family.
    setenv("QZ_CAN_FAMILY", "nt", 1);
    // The ISA card that was bound a moment ago is refused again, since only the exact text "9x"
    // selects the older family.
    EXPECT_EQ(static_cast<uint16_t>(LoadCanDriver(DRV_CAN_ISA)), 0xA003);
    // The variable belongs to the process and would otherwise switch the family for tests that run
    // later.
    unsetenv("QZ_CAN_FAMILY");
}
