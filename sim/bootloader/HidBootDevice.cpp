/*
 * Plays a device that can vanish from the bus and come back, around a boot-loader server fed with
 * output reports. Time comes in as nowMs and no timer runs: a due return takes effect in the next
 * call that passes the time to Update. Each return raises the generation, so a caller can tell a
 * reconnected device from the one it knew. One mutex guards this state.
 */
#include "HidBootDevice.h"

#include <cstring>

namespace devsim {

HidBootDevice::HidBootDevice() : HidBootDevice(BootLoaderServer::Options{}, Options{}) {}

HidBootDevice::HidBootDevice(const BootLoaderServer::Options& server, const Options& options)
    : server_(server), options_(options) {}

// The caller must hold mutex_. A restart at 1000 with 300 ms away ends in the first call at 1300
// or later.
void HidBootDevice::Update(uint64_t nowMs) {
  if (!present_ && returns_ && nowMs >= returnAt_) {
    present_ = true;
    returns_ = false;
    ++generation_;
  }
}

std::vector<std::vector<uint8_t>> HidBootDevice::OnOutputReport(const uint8_t* report, size_t length, uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  Update(nowMs);
  if (!present_ || length != options_.outputReportLength || length < 2) return {};
  // Byte 1 is the count and the frame starts at byte 2; the test above keeps length - 2 from
  // wrapping.
  const uint8_t n = report[1];
  if (n > length - 2) return {};
  std::vector<std::vector<uint8_t>> frames = server_.OnFrame(report + 2, n);
  std::vector<std::vector<uint8_t>> reports;
  for (const auto& frame : frames) {
    if (frame.size() + 2 > options_.inputReportLength) continue;
    std::vector<uint8_t> in(options_.inputReportLength, 0);
    in[1] = static_cast<uint8_t>(frame.size());
    std::memcpy(in.data() + 2, frame.data(), frame.size());
    reports.push_back(std::move(in));
  }
  switch (server_.TakeLeave()) {
    case BootLoaderServer::Leave::Restart:
      present_ = false;
      returns_ = true;
      returnAt_ = nowMs + options_.restartAwayMs;
      break;
    case BootLoaderServer::Leave::Unplug:
      present_ = false;
      // Zero means no return by time: the device stays away until Plug.
      returns_ = options_.unplugAwayMs != 0;
      returnAt_ = nowMs + options_.unplugAwayMs;
      break;
    case BootLoaderServer::Leave::None:
      break;
  }
  return reports;
}

bool HidBootDevice::Present(uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  Update(nowMs);
  return present_;
}

unsigned HidBootDevice::Generation(uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  Update(nowMs);
  return present_ ? generation_ : 0;
}

void HidBootDevice::Unplug(uint64_t nowMs, uint32_t awayMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  present_ = false;
  returns_ = awayMs != 0;
  returnAt_ = nowMs + awayMs;
}

// A device already present keeps its generation, so a second Plug does not look like a reconnect.
void HidBootDevice::Plug() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!present_) {
    present_ = true;
    returns_ = false;
    ++generation_;
  }
}

}  // namespace devsim
