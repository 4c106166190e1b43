/*
 * Connects the library to a simulated boot loader in the same process, in two ways. DirectChannel
 * passes whole frames to the server and queues the answers. InProcHidBackend sits lower and lets
 * the USB driver exchange reports with a simulated HID device: WriteReport gets the answers and
 * queues them with a due time, and ReadReport hands them out once that time has come. A connection
 * remembers the device's generation from its opening and counts as lost when it changes.
 */
#include "InProcHid.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace fwltest {

uint64_t SteadyNowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

short DirectChannel::Send(const uint8_t* data, uint16_t length, short*, uint32_t) {
  if (length == kCommRepeatLastFrame) return 0;
  for (auto& answer : server_->OnFrame(data, length)) answers_.push_back(std::move(answer));
  server_->TakeLeave();
  return 0;
}

bool DirectChannel::RcvReady(short* error) {
  *error = 0;
  return !answers_.empty();
}

void DirectChannel::ReadMsg(uint8_t* data, uint16_t* length) {
  *length = static_cast<uint16_t>(answers_.front().size());
  std::memcpy(data, answers_.front().data(), *length);
  answers_.pop_front();
}

// Each factory holds a reference to the server, which therefore lives at least until
// RestoreChannels or another factory replaces them.
void UseDirectChannel(std::shared_ptr<devsim::BootLoaderServer> server) {
  for (T_PROTOCOL p : {PROT_CANOPEN, PROT_CAN_ALTID, PROT_V24, PROT_ETHERNET, PROT_USB})
    fwl::SetChannelFactory(p, [server](T_PROTOCOL, bool, int*) -> std::unique_ptr<C_Comm> {
      return std::make_unique<DirectChannel>(server);
    });
}

void RestoreChannels() {
  for (T_PROTOCOL p : {PROT_CANOPEN, PROT_CAN_ALTID, PROT_V24, PROT_ETHERNET, PROT_USB})
    fwl::SetChannelFactory(p, nullptr);
}

namespace {

class InProcConnection : public fwl::HidConnection {
 public:
  InProcConnection(std::shared_ptr<devsim::HidBootDevice> device, unsigned generation, uint32_t latencyMs)
      : device_(std::move(device)), generation_(generation), latencyMs_(latencyMs) {}

  int ReadReport(uint8_t* buffer, size_t length, int timeoutMs) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!queue_.empty()) {
        uint64_t now = SteadyNowMs();
        if (queue_.front().first <= now) {
          std::vector<uint8_t> report = std::move(queue_.front().second);
          queue_.pop_front();
          size_t n = std::min(length, report.size());
          std::memcpy(buffer, report.data(), n);
          return static_cast<int>(n);
        }
        // The report is queued but not yet due. The lock is released during the sleep so that
        // WriteReport can add answers; if the deadline passes first, the report stays queued for
        // the next call.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        lock.lock();
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        continue;
      }
      // Checked only with an empty queue, so answers given before a restart are still delivered
      // before the loss is reported.
      if (device_->Generation(SteadyNowMs()) != generation_) return kLost;
      // Waits in slices of at most 5 ms, because nothing signals wake_ when the device goes away
      // and the generation has to be looked at again.
      if (wake_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= deadline)
        return 0;
    }
  }

  int WriteReport(const uint8_t* report, size_t length, int) override {
    if (device_->Generation(SteadyNowMs()) != generation_) return kLost;
    // Sleeps for the way out without holding mutex_, and the due time below adds the way back.
    // With a latency of 3 ms an answer can be read about 6 ms after the call.
    if (latencyMs_) std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs_));
    auto answers = device_->OnOutputReport(report, length, SteadyNowMs());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      uint64_t at = SteadyNowMs() + latencyMs_;
      for (auto& a : answers) queue_.emplace_back(at, std::move(a));
    }
    wake_.notify_all();
    return static_cast<int>(length);
  }

 private:
  std::shared_ptr<devsim::HidBootDevice> device_;
  unsigned generation_;
  uint32_t latencyMs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<uint64_t, std::vector<uint8_t>>> queue_;
};

}  // namespace

std::vector<fwl::HidInterfaceInfo> InProcHidBackend::Enumerate() {
  if (!device_->Present(SteadyNowMs())) return {};
  return {{"sim:boot", device_->options().inputReportLength, device_->options().outputReportLength}};
}

bool InProcHidBackend::GetProductString(const std::string& path, std::u16string& product) {
  if (path != "sim:boot" || !device_->Present(SteadyNowMs())) return false;
  product.assign(device_->options().product.begin(), device_->options().product.end());
  return true;
}

std::unique_ptr<fwl::HidConnection> InProcHidBackend::Open(const std::string& path) {
  unsigned generation = device_->Generation(SteadyNowMs());
  // Generation 0 means there is no device to open.
  if (path != "sim:boot" || generation == 0) return nullptr;
  return std::make_unique<InProcConnection>(device_, generation, latencyMs_);
}

}  // namespace fwltest
