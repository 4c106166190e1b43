// Test support: the simulated boot loader reached in-process, over a direct frame channel or
// over the USB transport through an in-process HID backend.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "BootLoaderServer.h"
#include "Comm.h"
#include "HidBootDevice.h"
#include "UsbHid.h"

namespace fwltest {

// A channel that hands every frame straight to the boot loader and keeps its answers.
class DirectChannel : public C_Comm {
 public:
  explicit DirectChannel(std::shared_ptr<devsim::BootLoaderServer> server) : server_(std::move(server)) {}
  short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved) override;
  bool RcvReady(short* error) override;
  void ReadMsg(uint8_t* data, uint16_t* length) override;
  void Reset() override { answers_.clear(); }

 private:
  std::shared_ptr<devsim::BootLoaderServer> server_;
  std::deque<std::vector<uint8_t>> answers_;
};

// Makes C_SndHex objects of the USB protocol talk to the server over DirectChannel.
void UseDirectChannel(std::shared_ptr<devsim::BootLoaderServer> server);
void RestoreChannels();

// The simulated HID device as the USB transport's backend. reportLatencyMs is the time each
// report takes on the bus (both directions).
class InProcHidBackend : public fwl::HidBackend {
 public:
  InProcHidBackend(std::shared_ptr<devsim::HidBootDevice> device, uint32_t reportLatencyMs = 0)
      : device_(std::move(device)), latencyMs_(reportLatencyMs) {}
  std::vector<fwl::HidInterfaceInfo> Enumerate() override;
  bool GetProductString(const std::string& path, std::u16string& product) override;
  std::unique_ptr<fwl::HidConnection> Open(const std::string& path) override;

 private:
  std::shared_ptr<devsim::HidBootDevice> device_;
  uint32_t latencyMs_;
};

uint64_t SteadyNowMs();

}  // namespace fwltest
