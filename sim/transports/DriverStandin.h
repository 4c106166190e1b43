#pragma once
// The driver manager's stand-in: answers start, stop and query of named driver services on a
// Unix socket, in the line protocol of the driver channel. The test declares the services. While
// the service CANPLXNT runs, "OPEN CANPLXNT" connects to the dongle driver's device, and the
// connection then carries its device-control calls (DriverDevice.h).

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "CanplxntDevice.h"
#include "ServerThread.h"

namespace qzsim {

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

    // The dongle driver's device, whose dongle sits on the CAN bus at busSocket.
    CanplxntDevice& Dongle() { return dongle_; }
    void SetCanBus(const std::string& busSocket) { dongle_.SetBusSocket(busSocket); }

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
    struct Client {
        int fd;
        std::string pending;
        bool device = false;  // carries device-control calls
    };
    void Run();
    std::string Answer(const std::string& request, Client& client);
    // Serves the complete calls in the client's pending bytes; false when the connection is to end.
    bool ServeDeviceCalls(Client& client);

    const std::string path_;
    UnixSocketServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Service> services_;
    CanplxntDevice dongle_;
};

}  // namespace qzsim
