#pragma once
// The driver manager's stand-in: answers start, stop and query of named driver services on a
// Unix socket, in the line protocol of the driver channel. The test declares the services.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ServerThread.h"

namespace qz::sim {

class DriverStandin {
 public:
  explicit DriverStandin(std::string socketPath);
  ~DriverStandin();
  DriverStandin(const DriverStandin&) = delete;
  DriverStandin& operator=(const DriverStandin&) = delete;

  // Declares a service; startFails makes every start of it fail.
  void AddService(const std::string& name, bool running = false, bool startFails = false);
  bool IsRunning(const std::string& name) const;
  int Starts(const std::string& name) const;
  int Stops(const std::string& name) const;

  // 0 or an errno value.
  int Start();
  void Stop();
  const std::string& SocketPath() const { return path_; }

 private:
  struct Service {
    bool running = false;
    bool startFails = false;
    int starts = 0;
    int stops = 0;
  };
  void Run();
  std::string Answer(const std::string& request);

  const std::string path_;
  UnixSocketServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, Service> services_;
};

}  // namespace qz::sim
