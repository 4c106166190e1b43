// What the loader needs of the download library: opening and closing one
// transport, creating the download object and running one transfer.
#pragma once

#include <cstdint>
#include <string>

namespace fwldr {

// The library's plain progress callback.
using PlainCallback = short (*)(unsigned char* data, unsigned short* len, int* last, unsigned long);

struct HexDownloadArgs {
    uint16_t nodeId = 0;
    std::string fileName;
    uint16_t flashStart = 0, flashType = 0, firstSector = 0, lastSector = 0, mbSlot = 0;
    int ram = 0;
    int stayInLoader = 0;
    uint16_t zorb5 = 0;
    uint32_t rParam = 0;
    int fileOffset = -1;
    uint32_t byteCount = 0;
};

struct BinDownloadArgs {
    int16_t nodeId = 0;
    std::string fileName;
    uint16_t flashStart = 0, flashType = 0, firstSector = 0, lastSector = 0, mbSlot = 0;
    uint16_t segment = 0, offset = 0;
    int ram = 0;
    int16_t mParam = 0;
    int stayInLoader = 0;
    uint16_t zorb5 = 0;
    uint32_t rParam = 0;
    int fileOffset = -1;
    uint32_t byteCount = 0;
};

struct BinUploadArgs {
    int16_t nodeId = 0;
    std::string fileName;
    uint16_t mbSlot = 0, segment = 0, offset = 0;
    uint32_t byteCount = 0;
    int real = 0;
    int stayInLoader = 0;
    uint16_t zorb5 = 0;
    uint32_t rParam = 0;
};

class LoaderDriver {
public:
    virtual ~LoaderDriver() = default;

    virtual uint16_t InitCanIsa(int16_t baudId, int16_t irq, uint16_t ioAddress) = 0;
    virtual uint16_t InitCanDongle(int16_t baudId, uint16_t lptPort) = 0;
    virtual uint16_t InitCanPeak(int16_t baudId, uint16_t port) = 0;
    virtual uint16_t InitV24(int16_t port, int baud) = 0;
    virtual uint16_t InitEthernet(const std::string& ipAddress) = 0;
    virtual uint16_t InitUsb(const std::string& namePattern) = 0;

    // Each closes its driver only when that driver is the open one.
    virtual void CloseV24() = 0;
    virtual void CloseCan() = 0;
    virtual void CloseEthernet() = 0;
    virtual void CloseUsb() = 0;

    // The download object of the run, for the protocol of the open driver.
    virtual void CreateDownloadObject(int protocol, bool noTimeout, bool fast) = 0;

    // One blocking transfer each; 0 or an error code.
    virtual uint16_t HexDownload(const HexDownloadArgs& args, PlainCallback progress) = 0;
    virtual uint16_t BinDownload(const BinDownloadArgs& args, PlainCallback progress) = 0;
    virtual uint16_t BinUpload(const BinUploadArgs& args, PlainCallback progress) = 0;

    // Line of the first damaged record after a HEX file was refused (0 = none; lines count from
    // 1 in 64 bits and never come back to 0).
    virtual uint64_t HexErrorLine() const { return 0; }
};

}  // namespace fwldr
