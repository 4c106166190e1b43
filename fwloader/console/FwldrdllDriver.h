// The loader's transports and transfers through the download library.
#pragma once

#include "LoaderDriver.h"

namespace fwldr {

// Holds no data of its own: the download object sits at file scope in the implementation, so two
// instances work on the same one.
class FwldrdllDriver : public LoaderDriver {
public:
    uint16_t InitCanIsa(int16_t baudId, int16_t irq, uint16_t ioAddress) override;
    uint16_t InitCanDongle(int16_t baudId, uint16_t lptPort) override;
    uint16_t InitCanPeak(int16_t baudId, uint16_t port) override;
    uint16_t InitV24(int16_t port, int baud) override;
    uint16_t InitEthernet(const std::string& ipAddress) override;
    uint16_t InitUsb(const std::string& namePattern) override;
    void CloseV24() override;
    void CloseCan() override;
    void CloseEthernet() override;
    void CloseUsb() override;
    // Has to be called once the protocol is known and before a transfer. A second call discards
    // the object of the first, so it must not happen while a transfer is running.
    void CreateDownloadObject(int protocol, bool noTimeout, bool fast) override;
    uint16_t HexDownload(const HexDownloadArgs& args, PlainCallback progress) override;
    uint16_t BinDownload(const BinDownloadArgs& args, PlainCallback progress) override;
    uint16_t BinUpload(const BinUploadArgs& args, PlainCallback progress) override;
    uint64_t HexErrorLine() const override;
};

}  // namespace fwldr
