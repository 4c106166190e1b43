/*
 * Loads one adapter library at a time, fills the shared table CanEntries from it and opens the
 * adapter through that table. The DrvInit methods differ only in the kind and arguments they hand
 * to OpenCanDriver, which binds first, then opens, and records the kind in DrvInitializedF.
 * DrvCloseCAN reads that kind back to undo both steps. The module, the table, the service
 * connection and the frame time are process-wide and carry no lock here.
 */
#include "CanDriver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DriverChannel.h"
#include "DynLib.h"
#include "FwlCore.h"

namespace fwl {
CanEntryPoints CanEntries;
}

namespace {

qzplatform::DynLib g_canDriverModule;
std::string g_folderSetting;
char g_driverServiceName[256] = {};
qzplatform::DriverChannel g_serviceManager;
// 111 bits at 1 Mbit/s take 111 microseconds.
std::chrono::microseconds g_frameTime{111};

template <typename T>
void Bind(T& slot, const char* name)
{
    // The slot's own type supplies the cast, so a slot declared with the wrong signature would
    // compile without complaint.
    slot = reinterpret_cast<T>(g_canDriverModule.Symbol(name));
}

}  // namespace

namespace fwl {

std::string CanLibraryFolder()
{
    std::string folder = g_folderSetting;
    if (folder.empty()) {
        if (const char* env = std::getenv("QZ_CANIF_DIR"); env && *env) folder = env;
    }
    if (folder.empty()) folder = qzplatform::ExecutableFolder();
    if (folder.back() != '/') folder.push_back('/');
    return folder;
}

void SetCanLibraryFolder(const std::string& folder) { g_folderSetting = folder; }

std::chrono::microseconds CanFrameTime() { return g_frameTime; }

// Index 4 (125 kbit/s) gives 111000000 / 125000 = 888 microseconds, index 0 gives 11100. An index
// outside the table counts as 1 Mbit/s.
void SetCanBaudIndex(int baudIndex)
{
    // Bit rates of the baud indexes 0 to 8 (index 7 runs 1 Mbit/s on most adapters).
    static constexpr uint32_t kBitRates[] = {10000, 20000, 50000, 100000, 125000, 250000, 500000, 1000000, 1000000};
    const uint32_t rate = baudIndex >= 0 && baudIndex <= 8 ? kBitRates[baudIndex] : 1000000;
    // A frame of 8 data bytes: 47 bits of frame and 64 of data, without stuff bits.
    g_frameTime = std::chrono::microseconds((111u * 1000000u + rate - 1) / rate);
}

bool CanDriverBound() { return g_canDriverModule.IsLoaded(); }

bool OlderSystemFamily()
{
    const char* family = std::getenv("QZ_CAN_FAMILY");
    return family && std::strcmp(family, "9x") == 0;
}

}  // namespace fwl

// Keeps the name, cut to 255 characters, for the stop in UnloadCanDriver. After a success the
// connection stays open: it is the mark by which StopDriverService knows that there is something
// to stop.
int16_t StartDriverService(const char* name)
{
    std::snprintf(g_driverServiceName, sizeof g_driverServiceName, "%s", name ? name : "");
    int16_t result = 0;
    if (g_serviceManager.Connect() != 0) {
        result = 1;
    } else {
        switch (g_serviceManager.Start(g_driverServiceName)) {
        case qzplatform::ServiceReply::Ok:
        case qzplatform::ServiceReply::Running: result = 0; break;
        case qzplatform::ServiceReply::NoService: result = 3; break;
        default: result = 2; break;
        }
    }
    if (result != 0) g_serviceManager.Disconnect();
    return result;
}

// Disconnects whatever the reply was, so a second call finds no connection and returns 0.
int16_t StopDriverService(const char* name)
{
    if (!g_serviceManager.IsConnected()) return 0;
    int16_t result = 0;
    switch (g_serviceManager.Stop(name ? name : "")) {
    case qzplatform::ServiceReply::Ok: result = 0; break;
    case qzplatform::ServiceReply::NoService: result = 3; break;
    default: result = 4; break;
    }
    g_serviceManager.Disconnect();
    return result;
}

// The library is released before the service it works through is stopped. For a dongle of the
// older family the stop does nothing, since no service connection was made.
void UnloadCanDriver(uint32_t kind)
{
    g_canDriverModule.Unload();
    if (kind == DRV_CAN_DONGLE) StopDriverService(g_driverServiceName);
    // Nothing of the released library may be called any more.
    fwl::CanEntries = CanEntryPoints{};
}

int16_t LoadCanDriver(uint32_t kind)
{
    if (g_canDriverModule.IsLoaded()) UnloadCanDriver(kind);
    const bool older = fwl::OlderSystemFamily();
    const char* file = nullptr;
    switch (kind) {
    case DRV_CAN_ISA:
        // The codes do not fit a positive int16_t: 0xA003 comes back as -24573, so callers must
        // cast to uint16_t before comparing.
        if (!older) return static_cast<int16_t>(CAN_ERR_NO_LIBRARY);
        file = "canif_isa.so";
        break;
    case DRV_CAN_DONGLE:
        if (older) {
            file = "canif_lpt.so";  // drives the dongle itself: no driver service
            break;
        }
        // The service must run before its library is loaded. The three failure codes of the start
        // all become 0xA006.
        if (StartDriverService(fwl::kDongleServiceName) != 0) return static_cast<int16_t>(CAN_ERR_SERVICE);
        file = "canif_nt.so";
        break;
    case DRV_CAN_PEAK:
        if (older) return static_cast<int16_t>(CAN_ERR_FAMILY);
        file = "canif_usb.so";
        break;
    default: return static_cast<int16_t>(CAN_ERR_NO_LIBRARY);
    }
    if (!g_canDriverModule.Load(fwl::CanLibraryFolder() + file)) return static_cast<int16_t>(CAN_ERR_NO_LIBRARY);
    CanEntryPoints& e = fwl::CanEntries;
    Bind(e.CANReset, "CANReset");
    Bind(e.CANError, "CANError");
    Bind(e.CANOpenDevice, "CANOpenDevice");
    Bind(e.CANCloseDevice, "CANCloseDevice");
    Bind(e.CANOpenSndObj, "CANOpenSndObj");
    Bind(e.CANOpenRcvObj, "CANOpenRcvObj");
    Bind(e.CANCloseObj, "CANCloseObj");
    Bind(e.CANRcvReady, "CANRcvReady");
    Bind(e.CANRdMsg, "CANRdMsg");
    Bind(e.CANSndReady, "CANSndReady");
    Bind(e.CANWrMsg, "CANWrMsg");
    // Only these three are required. The other slots may stay null, so their users have to test
    // them before a call, as DrvCloseCAN does with CANCloseDevice.
    if (!e.CANReset || !e.CANError || !e.CANOpenDevice) {
        g_canDriverModule.Unload();
        fwl::CanEntries = CanEntryPoints{};
        return static_cast<int16_t>(CAN_ERR_BIND);
    }
    return 0;
}

namespace {

short OpenCanDriver(T_DRV_INIT kind, short baudId, short irq, unsigned short port, bool reportLastError)
{
    const int16_t bound = LoadCanDriver(kind);
    if (bound != 0) {
        C_SndHex::DrvInitializedF = DRV_NONE;
        return bound;
    }
    // Cleared so that the number printed below does not stem from an earlier call; it is also read
    // before the unload can change it.
    errno = 0;
    // Only the low byte of the answer counts: 0x0100 would be taken as a failure.
    if ((fwl::CanEntries.CANOpenDevice(baudId, irq, static_cast<int16_t>(port)) & 0xFF) == 0) {
        if (reportLastError) {
            char text[64];
            std::snprintf(text, sizeof text, "\nWindows Last Error: %08X\n", static_cast<unsigned>(errno));
            fwl::GetConsole().Print(text);
        }
        UnloadCanDriver(kind);
        C_SndHex::DrvInitializedF = DRV_NONE;
        return static_cast<short>(CAN_ERR_BIND);
    }
    C_SndHex::DrvInitializedF = kind;
    fwl::SetCanBaudIndex(baudId);
    return 0;
}

}  // namespace

short C_SndHex::DrvInitCANDon(short baudId, unsigned short lptPort)
{
    return OpenCanDriver(DRV_CAN_DONGLE, baudId, 0, lptPort, false);
}

short C_SndHex::DrvInitCANPeak(short baudId, unsigned short port)
{
    return OpenCanDriver(DRV_CAN_PEAK, baudId, 0, port, true);
}

short C_SndHex::DrvInitCAN_ISA(short baudId, short irq, unsigned short ioAddress)
{
    return OpenCanDriver(DRV_CAN_ISA, baudId, irq, ioAddress, false);
}

void C_SndHex::DrvCloseCAN()
{
    const T_DRV_INIT kind = DrvInitializedF;
    // DrvInitializedF also names drivers that are not CAN, such as DRV_V24; those must be left
    // alone.
    if (kind != DRV_CAN_ISA && kind != DRV_CAN_DONGLE && kind != DRV_CAN_PEAK) return;
    // Has to precede the unload, which releases the code this pointer leads to and clears the
    // table.
    if (fwl::CanEntries.CANCloseDevice) fwl::CanEntries.CANCloseDevice();
    UnloadCanDriver(kind);
    DrvInitializedF = DRV_NONE;
}
