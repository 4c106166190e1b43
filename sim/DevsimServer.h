#pragma once
// Serves one DeviceModel on a Unix SOCK_SEQPACKET socket as a HID interface: each packet is one
// report (report data without the report-id byte); every connection is greeted with the hello
// packet of the HID layer and receives every input report, as every open hidraw handle does.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModel.h"

namespace qzsim {

class DevsimServer {
public:
    DevsimServer(DeviceModel& model, std::string socketPath);
    ~DevsimServer();
    DevsimServer(const DevsimServer&) = delete;
    DevsimServer& operator=(const DevsimServer&) = delete;

    // Binds the socket (mode 0600, a stale socket file is replaced) and starts serving.
    bool Start(std::string* error);
    // Stops serving, closes every connection and removes the socket file.
    void Stop();

    // The device is unplugged: every connection is closed, new ones are closed at once.
    void Unplug();
    // The device is back.
    void Replug();
    bool Plugged() const { return plugged_.load(); }

    // Connections that take input reports.
    size_t ClientCount() const;
    // Output reports taken so far.
    uint64_t ReportsReceived() const { return reportsReceived_.load(); }
    // Sends an input report (report data without the report-id byte) to every connection.
    void Broadcast(std::vector<uint8_t> report);

    const std::string& path() const { return path_; }

    // What a hub or relay on the way may do to one output report and its answers. Applied to the
    // next output report, one each, in the order injected.
    enum class RelayFault {
        DuplicateRequest,    // the report reaches the device once more a little later; both answers go out
        DuplicateAnswer,     // its answers go out once more, ahead of the answers to the next report
        EarlierAnswerFirst,  // the answers to the report before the previous one go out again first
    };
    void InjectRelayFault(RelayFault fault);

    // A fresh socket path in a new private folder (mkdtemp, mode 0700) below $XDG_RUNTIME_DIR or
    // /tmp; empty when no folder could be made (Start then fails and says so).
    static std::string DefaultSocketPath();

private:
    struct Client {
        int fd = -1;
        bool input = true;
    };
    struct Scheduled {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> report;
    };
    void Run();
    void Wake();
    void SendToAll(const std::vector<uint8_t>& report);
    void DropClients();

    DeviceModel& model_;
    std::string path_;
    int listen_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> plugged_{true};
    std::atomic<uint64_t> reportsReceived_{0};

    mutable std::mutex mutex_;  // guards what other threads hand to the serving thread
    std::vector<std::vector<uint8_t>> toBroadcast_;
    bool unplugRequest_ = false, replugRequest_ = false;
    size_t clientCount_ = 0;
    std::deque<RelayFault> relayFaults_;

    // Serving thread only.
    std::vector<Client> clients_;
    std::vector<Scheduled> scheduled_;
    std::chrono::steady_clock::time_point replugAt_{};
    bool replugPending_ = false;
    // The answers of the last two output reports that had any, oldest first, and the answers that
    // a relay holds to send again.
    std::deque<std::vector<std::vector<uint8_t>>> earlierAnswers_;
    std::vector<std::vector<uint8_t>> heldCopies_;
};

}  // namespace qzsim
