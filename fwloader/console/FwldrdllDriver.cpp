#include "FwldrdllDriver.h"

#include "Fwldrdll.h"

namespace fwldr {

namespace {

// The download object of the run. It lives until the process ends.
C_SndHex* g_download = nullptr;

// A download object that could not be created, or none at all, cannot transfer.
constexpr uint16_t kNoDownloadObject = 0x8002;  // driver not initialised

// Transports that this build of the library does not offer report that their
// driver is missing.
template <typename S = C_SndHex>
uint16_t OpenV24(int16_t port, int baud) {
  if constexpr (requires { S::DrvInitV24(short{}, T_BAUDRATE{}); }) {
    return static_cast<uint16_t>(S::DrvInitV24(port, static_cast<T_BAUDRATE>(baud)));
  } else {
    return 0xC001;
  }
}
template <typename S = C_SndHex>
void CloseV24Driver() {
  if constexpr (requires { S::DrvCloseV24(); }) S::DrvCloseV24();
}
template <typename S = C_SndHex>
uint16_t OpenCanIsa(int16_t baudId, int16_t irq, uint16_t io) {
  if constexpr (requires { S::DrvInitCAN_ISA(short{}, short{}, (unsigned short){}); }) {
    return static_cast<uint16_t>(S::DrvInitCAN_ISA(baudId, irq, io));
  } else {
    return 0xA003;
  }
}
template <typename S = C_SndHex>
uint16_t OpenCanDongle(int16_t baudId, uint16_t lpt) {
  if constexpr (requires { S::DrvInitCANDon(short{}, (unsigned short){}); }) {
    return static_cast<uint16_t>(S::DrvInitCANDon(baudId, lpt));
  } else {
    return 0xA003;
  }
}
template <typename S = C_SndHex>
uint16_t OpenCanPeak(int16_t baudId, uint16_t port) {
  if constexpr (requires { S::DrvInitCANPeak(short{}, (unsigned short){}); }) {
    return static_cast<uint16_t>(S::DrvInitCANPeak(baudId, port));
  } else {
    return 0xA003;
  }
}
template <typename S = C_SndHex>
void CloseCanDriver() {
  if constexpr (requires { S::DrvCloseCAN(); }) S::DrvCloseCAN();
}
template <typename S = C_SndHex>
uint16_t OpenEthernet(const char* ip) {
  if constexpr (requires { S::DrvInitEthernet(ip); }) {
    return static_cast<uint16_t>(S::DrvInitEthernet(const_cast<char*>(ip)));
  } else {
    return 0xB003;
  }
}
template <typename S = C_SndHex>
void CloseEthernetDriver() {
  if constexpr (requires { S::DrvCloseEthernet(); }) S::DrvCloseEthernet();
}

}  // namespace

uint16_t FwldrdllDriver::InitCanIsa(int16_t baudId, int16_t irq, uint16_t ioAddress) {
  return OpenCanIsa(baudId, irq, ioAddress);
}
uint16_t FwldrdllDriver::InitCanDongle(int16_t baudId, uint16_t lptPort) { return OpenCanDongle(baudId, lptPort); }
uint16_t FwldrdllDriver::InitCanPeak(int16_t baudId, uint16_t port) { return OpenCanPeak(baudId, port); }
uint16_t FwldrdllDriver::InitV24(int16_t port, int baud) { return OpenV24(port, baud); }
uint16_t FwldrdllDriver::InitEthernet(const std::string& ipAddress) { return OpenEthernet(ipAddress.c_str()); }
uint16_t FwldrdllDriver::InitUsb(const std::string& namePattern) {
  return static_cast<uint16_t>(C_SndHex::DrvInitUsb(namePattern.c_str()));
}

void FwldrdllDriver::CloseV24() { CloseV24Driver(); }
void FwldrdllDriver::CloseCan() { CloseCanDriver(); }
void FwldrdllDriver::CloseEthernet() { CloseEthernetDriver(); }
void FwldrdllDriver::CloseUsb() { C_SndHex::DrvCloseUsb(); }

void FwldrdllDriver::CreateDownloadObject(int protocol, bool noTimeout, bool fast) {
  delete g_download;  // one run per process; a test process makes several
  g_download = new C_SndHex(static_cast<T_PROTOCOL>(protocol), noTimeout ? 1 : 0, fast ? 1 : 0);
}

uint16_t FwldrdllDriver::HexDownload(const HexDownloadArgs& a, PlainCallback progress) {
  if (!g_download) return kNoDownloadObject;
  return static_cast<uint16_t>(g_download->HexDownload(
      nullptr, progress, a.nodeId, a.fileName.c_str(), a.flashStart, a.flashType, a.firstSector, a.lastSector,
      a.mbSlot, a.ram, a.stayInLoader, a.zorb5, a.rParam, a.fileOffset, a.byteCount, 1));
}

uint16_t FwldrdllDriver::BinDownload(const BinDownloadArgs& a, PlainCallback progress) {
  if (!g_download) return kNoDownloadObject;
  return static_cast<uint16_t>(g_download->BinDownload(
      nullptr, progress, a.nodeId, a.fileName.c_str(), a.flashStart, a.flashType, a.firstSector, a.lastSector,
      a.mbSlot, a.segment, a.offset, a.ram, a.mParam, a.stayInLoader, a.zorb5, a.rParam, a.fileOffset, a.byteCount,
      1));
}

uint16_t FwldrdllDriver::BinUpload(const BinUploadArgs& a, PlainCallback progress) {
  if (!g_download) return kNoDownloadObject;
  return static_cast<uint16_t>(g_download->BinUpload(nullptr, progress, a.nodeId, a.fileName.c_str(), a.mbSlot,
                                                     a.segment, a.offset, a.byteCount, a.real, a.stayInLoader,
                                                     a.zorb5, a.rParam, 1));
}

int FwldrdllDriver::HexErrorLine() const { return C_SndHex::HexErrorLine; }

}  // namespace fwldr
