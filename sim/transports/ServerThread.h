// What the simulator's socket servers share: a listening Unix socket that only this user may
// reach, and a worker thread that a pipe wakes when it is to stop.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace qzsim {

// Listens on a Unix socket of the given type (SOCK_STREAM, SOCK_SEQPACKET) at path, replacing
// a stale one; only this user may connect. The socket, or -errno (nothing is left behind).
int ListenOnUnixSocket(const std::string& path, int type);

class ServerThread {
public:
    ServerThread() = default;
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;
    ~ServerThread() { Stop(); }

    // Makes the wake pipe and runs body on a thread of its own. 0 or an errno value.
    int Start(std::function<void()> body);
    // Asks the thread to stop, wakes it and waits for it to end.
    void Stop();
    bool Stopping() const { return stop_; }
    // Becomes readable when the thread is to stop: poll it beside the thread's own descriptors.
    int WakeFd() const { return wake_[0]; }

private:
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// A listening Unix socket at a path, served by a thread of its own.
class UnixSocketServer {
public:
    explicit UnixSocketServer(std::string path) : path_(std::move(path)) {}
    UnixSocketServer(const UnixSocketServer&) = delete;
    UnixSocketServer& operator=(const UnixSocketServer&) = delete;
    ~UnixSocketServer() { Stop(); }

    // Listens (see ListenOnUnixSocket) and runs body on the thread. 0 or an errno value.
    int Start(int type, std::function<void()> body);
    // Stops the thread, closes the socket and removes it from the file system.
    void Stop();
    int ListenFd() const { return listen_; }
    bool Stopping() const { return thread_.Stopping(); }
    int WakeFd() const { return thread_.WakeFd(); }

private:
    const std::string path_;
    int listen_ = -1;
    ServerThread thread_;
};

}  // namespace qzsim
