#pragma once
// The driver manager's stand-in: answers start, stop and query of named driver services on a
// Unix socket, in the line protocol of the driver channel. The test declares the services. While
// the service CANPLXNT runs, "OPEN CANPLXNT" connects to the dongle driver's device, and the
// connection then carries its device-control calls (DriverDevice.h). A receive request that finds
// no frame is held until the dongle hears one or its wait is over (CanplxntDevice::WouldWait),
// while the other connections are served on.

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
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
    // Device-control calls held now, waiting for the dongle to hear a frame.
    size_t HeldCalls() const { return held_; }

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
    // A device-control call held until the dongle has something for it or its wait is over.
    struct HeldCall {
        uint32_t code;
        std::vector<uint8_t> input;
        uint32_t outputLength;
        std::chrono::steady_clock::time_point until;
    };
    struct Client {
        int fd;
        std::string pending;
        bool device = false;  // carries device-control calls
        std::optional<HeldCall> held;
    };
    void Run();
    std::string Answer(const std::string& request, Client& client);
    // Serves the complete calls in the client's pending bytes, holding a receive request that
    // would find nothing; false when the connection is to end.
    bool ServeDeviceCalls(Client& client);
    // Answers the client's held call once the dongle has something for it or its time is up;
    // false when the connection is to end.
    bool ServeHeldCall(Client& client);
    bool Reply(Client& client, uint32_t code, const std::vector<uint8_t>& input, uint32_t outputLength);

    const std::string path_;
    UnixSocketServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Service> services_;
    CanplxntDevice dongle_;
    std::atomic<size_t> held_{0};
};

}  // namespace qzsim
