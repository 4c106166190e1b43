#pragma once
// The qz_devsim program as a child process of a test: started with the given arguments, it
// prints "QZ_DEVSIM=<socket>" as its first line; the child is ended when the object goes.
#include <string>
#include <sys/types.h>
#include <vector>

class DevsimProcess {
public:
    DevsimProcess(const std::string& program, std::vector<std::string> args);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // The socket that the program serves; empty when it did not start or named none.
    const std::string& socket() const { return socket_; }
    // Why the start failed (empty after a good start).
    const std::string& startError() const { return startError_; }

private:
    pid_t pid_ = -1;
    std::string socket_;
    std::string startError_;
};
