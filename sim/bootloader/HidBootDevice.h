// The boot loader behind the device's USB HID interface: an output report carries one frame
// ([report id][n][n bytes]), each answer frame goes back as one input report of the same
// layout. The device leaves the bus when it restarts (application start) or is unplugged,
// and comes back after a while (a restart) or when it is plugged in again.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "BootLoaderServer.h"

namespace devsim {

class HidBootDevice {
 public:
  struct Options {
    uint16_t inputReportLength = 65;   // report id included
    uint16_t outputReportLength = 65;
    std::string product = "QZ Talvo9 Boot";
    uint32_t restartAwayMs = 100;      // time off the bus while restarting
    uint32_t unplugAwayMs = 0;         // 0: stays away until Plug()
  };

  HidBootDevice();
  HidBootDevice(const BootLoaderServer::Options& server, const Options& options);

  // One output report of the host at time nowMs; returns the input reports of the answer.
  std::vector<std::vector<uint8_t>> OnOutputReport(const uint8_t* report, size_t length, uint64_t nowMs);

  // Whether the device is on the bus at nowMs, and the number of its current appearance
  // (a connection made to an earlier appearance is gone).
  bool Present(uint64_t nowMs);
  unsigned Generation(uint64_t nowMs);

  void Unplug(uint64_t nowMs, uint32_t awayMs);  // awayMs 0: until Plug()
  void Plug();

  const Options& options() const { return options_; }
  // The boot loader; lock() guards it against a transport thread.
  BootLoaderServer& server() { return server_; }
  std::mutex& mutex() { return mutex_; }

 private:
  void Update(uint64_t nowMs);
  std::mutex mutex_;
  BootLoaderServer server_;
  Options options_;
  bool present_ = true;
  bool returns_ = false;
  uint64_t returnAt_ = 0;
  unsigned generation_ = 1;
};

}  // namespace devsim
