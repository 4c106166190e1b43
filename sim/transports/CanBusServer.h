#pragma once
// The device on a simulated CAN bus: a Unix SOCK_SEQPACKET socket to which CAN adapter libraries
// of the test connect (layout in CanBusPacket.h). Messages with the request identifier go to the
// object server; its answer goes out with the response identifier.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameHandler.h"
#include "ServerThread.h"

namespace qz::sim {

class CanBusServer {
 public:
  // Applied to the next answer, one each, in the order injected.
  enum class Fault {
    NoAnswer,         // the request is served, its answer is not sent
    LongLengthField,  // the answer carries the length field 15 and 15 bytes behind it
  };

  CanBusServer(std::string socketPath, uint16_t requestId, uint16_t responseId, FrameHandler handler);
  ~CanBusServer();
  CanBusServer(const CanBusServer&) = delete;
  CanBusServer& operator=(const CanBusServer&) = delete;

  // 0 or an errno value.
  int Start();
  void Stop();
  const std::string& SocketPath() const { return path_; }
  void InjectFault(Fault fault);
  size_t MessagesSeen() const { return messages_; }
  // Data lengths of the messages with the request identifier, in order of arrival.
  std::vector<size_t> RequestLengths() const;

 private:
  void Run();
  void OnPacket(int fd, const uint8_t* p, size_t len);

  const std::string path_;
  const uint16_t requestId_;
  const uint16_t responseId_;
  FrameHandler handler_;
  UnixSocketServer server_;
  mutable std::mutex mutex_;
  std::deque<Fault> faults_;
  std::vector<size_t> requestLengths_;
  std::atomic<size_t> messages_{0};
};

}  // namespace qz::sim
