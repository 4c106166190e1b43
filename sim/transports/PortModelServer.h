#pragma once
// The simulator's port I/O space: a Unix SOCK_SEQPACKET socket on which a process's port
// accesses arrive one packet each (op 1 read, 2 write; port, little-endian; value), each answered
// with one byte (the value read, or the value written once taken), so that accesses stay in order
// with whatever else looks at the models. Register-level device models claim port ranges; a port no model claims
// reads 0xFF and ignores writes, as an empty slot of a PC does.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ServerThread.h"

namespace qzsim {

// A device model on the port space. The server calls it with its lock held, from its thread.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual bool Claims(uint16_t port) const = 0;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
    // Takes in what arrived from outside (the CAN bus) since the last access.
    virtual void Service() {}
};

class PortModelServer {
public:
    struct Access {
        bool write;
        uint16_t port;
        uint8_t value;  // written, or answered
    };

    explicit PortModelServer(std::string socketPath);
    ~PortModelServer();
    PortModelServer(const PortModelServer&) = delete;
    PortModelServer& operator=(const PortModelServer&) = delete;

    void Add(std::shared_ptr<PortDevice> device);
    // 0 or an errno value.
    int Start();
    void Stop();
    const std::string& SocketPath() const { return path_; }
    // The latest port accesses (bounded), oldest first.
    std::vector<Access> Accesses() const;
    // Runs f with the models' lock held: for looking at a model's state between accesses.
    template <class F>
    auto Locked(F&& f) const
    {
        std::lock_guard lock(mutex_);
        return f();
    }

private:
    void Run();
    void Serve(int fd, const uint8_t* p, size_t len);

    const std::string path_;
    UnixSocketServer server_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<PortDevice>> devices_;
    std::vector<Access> accesses_;
};

}  // namespace qzsim
