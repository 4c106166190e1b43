/*
 * Passes the loader's driver calls on to C_SndHex and narrows the status results to 16-bit codes.
 * Opening and closing a transport goes through static functions and needs no object, while the
 * three transfers work on the object in g_download. CreateDownloadObject therefore has to run
 * before a transfer; without it the transfers return kNoDownloadObject and the library is not
 * called.
 */
#include "FwldrdllDriver.h"

#include "Fwldrdll.h"

namespace fwldr {

namespace {

// The download object of the run. It lives until the process ends.
C_SndHex* g_download = nullptr;

// A download object that could not be created, or none at all, cannot transfer.
constexpr uint16_t kNoDownloadObject = 0x8002;  // driver not initialised

}  // namespace

uint16_t FwldrdllDriver::InitCanIsa(int16_t baudId, int16_t irq, uint16_t ioAddress)
{
    return static_cast<uint16_t>(C_SndHex::DrvInitCAN_ISA(baudId, irq, ioAddress));
}
uint16_t FwldrdllDriver::InitCanDongle(int16_t baudId, uint16_t lptPort)
{
    return static_cast<uint16_t>(C_SndHex::DrvInitCANDon(baudId, lptPort));
}
uint16_t FwldrdllDriver::InitCanPeak(int16_t baudId, uint16_t port)
{
    return static_cast<uint16_t>(C_SndHex::DrvInitCANPeak(baudId, port));
}
uint16_t FwldrdllDriver::InitV24(int16_t port, int baud)
{
    // The number is cast to T_BAUDRATE and not translated, so the caller has to pass a value that
    // this type uses.
    return static_cast<uint16_t>(C_SndHex::DrvInitV24(port, static_cast<T_BAUDRATE>(baud)));
}
uint16_t FwldrdllDriver::InitEthernet(const std::string& ipAddress)
{
    std::string address = ipAddress;  // the driver takes a modifiable text
    return static_cast<uint16_t>(C_SndHex::DrvInitEthernet(address.data()));
}
uint16_t FwldrdllDriver::InitUsb(const std::string& namePattern)
{
    return static_cast<uint16_t>(C_SndHex::DrvInitUsb(namePattern.c_str()));
}

void FwldrdllDriver::CloseV24() { C_SndHex::DrvCloseV24(); }
void FwldrdllDriver::CloseCan() { C_SndHex::DrvCloseCAN(); }
void FwldrdllDriver::CloseEthernet() { C_SndHex::DrvCloseEthernet(); }
void FwldrdllDriver::CloseUsb() { C_SndHex::DrvCloseUsb(); }

// Replaces the object of an earlier call, so later transfers use the protocol and flags given
// last. The two flags reach the library as 1 or 0.
void FwldrdllDriver::CreateDownloadObject(int protocol, bool noTimeout, bool fast)
{
    delete g_download;  // one run per process; a test process makes several
    g_download = new C_SndHex(static_cast<T_PROTOCOL>(protocol), noTimeout ? 1 : 0, fast ? 1 : 0);
}

uint16_t FwldrdllDriver::HexDownload(const HexDownloadArgs& a, PlainCallback progress)
{
    if (!g_download) return kNoDownloadObject;
    // The arguments are positional and many are plain numbers, so a swapped pair could still
    // compile. Keep the order in step with the library's declaration.
    return static_cast<uint16_t>(g_download->HexDownload(
        nullptr, progress, a.nodeId, a.fileName.c_str(), a.flashStart, a.flashType, a.firstSector, a.lastSector,
        a.mbSlot, a.ram, a.stayInLoader, a.zorb5, a.rParam, a.fileOffset, a.byteCount, 1));
}

uint16_t FwldrdllDriver::BinDownload(const BinDownloadArgs& a, PlainCallback progress)
{
    if (!g_download) return kNoDownloadObject;
    // Unlike the HEX call this one passes segment and offset, because a plain binary file carries
    // no load address of its own.
    return static_cast<uint16_t>(g_download->BinDownload(nullptr, progress, a.nodeId, a.fileName.c_str(), a.flashStart,
                                                         a.flashType, a.firstSector, a.lastSector, a.mbSlot, a.segment,
                                                         a.offset, a.ram, a.mParam, a.stayInLoader, a.zorb5, a.rParam,
                                                         a.fileOffset, a.byteCount, 1));
}

uint16_t FwldrdllDriver::BinUpload(const BinUploadArgs& a, PlainCallback progress)
{
    if (!g_download) return kNoDownloadObject;
    return static_cast<uint16_t>(g_download->BinUpload(nullptr, progress, a.nodeId, a.fileName.c_str(), a.mbSlot,
                                                       a.segment, a.offset, a.byteCount, a.real, a.stayInLoader,
                                                       a.zorb5, a.rParam, 1));
}

// Reads a static member, so it also works when an error is reported before a download object
// exists.
uint64_t FwldrdllDriver::HexErrorLine() const { return C_SndHex::HexErrorLine; }

}  // namespace fwldr
