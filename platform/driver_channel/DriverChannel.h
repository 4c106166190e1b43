#pragma once
// The connection to the driver manager: starts, stops and asks about a named driver service over
// a Unix socket. It asks for nothing else (no installing, removing or configuring services).
//
// Line protocol, one request and one answer per line:
//   request  "START <name>", "STOP <name>" or "QUERY <name>"
//   answer   "OK", "RUNNING", "STOPPED", "ERR NOSERVICE" or "ERR FAILED"

#include <string>

namespace qzplatform {

enum class ServiceReply {
    Ok,            // started or stop sent
    Running,       // START: was already running; QUERY: running
    Stopped,       // QUERY: not running
    NoService,     // no service of that name
    Failed,        // the manager could not carry it out
    NoConnection,  // no connection to the manager, or it broke
};

// Socket of the driver manager: the environment variable QZ_DRIVER_SOCKET, else
// /run/qz_talvo9/driver.sock.
std::string DefaultDriverSocketPath();
// Service names are 1 to 255 characters of letters, digits and "_".
bool IsValidServiceName(const std::string& name);

class DriverChannel {
public:
    DriverChannel() = default;
    ~DriverChannel();
    DriverChannel(const DriverChannel&) = delete;
    DriverChannel& operator=(const DriverChannel&) = delete;

    // 0 or an errno value.
    int Connect(const std::string& socketPath = DefaultDriverSocketPath());
    bool IsConnected() const { return fd_ >= 0; }
    void Disconnect();

    ServiceReply Start(const std::string& name);
    ServiceReply Stop(const std::string& name);
    ServiceReply Query(const std::string& name);

private:
    ServiceReply Ask(const char* verb, const std::string& name);

    int fd_ = -1;
};

}  // namespace qzplatform
