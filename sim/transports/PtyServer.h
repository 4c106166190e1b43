#pragma once
// The device's serial port, played on a pseudo-terminal: the client opens the slave path, the
// simulator reads and writes the master. Two framings, as the boot loader speaks them:
//   normal: 8 payload bytes, then their sum modulo 256;
//   fast:   0xBB, payload length (2 bytes, low first), payload, sum modulo 256 of all before it.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "FrameHandler.h"
#include "ServerThread.h"

namespace qzsim {

class PtyServer {
public:
    enum class Framing { Normal, Fast };
    // Applied to the next answer, one each, in the order injected.
    enum class Fault {
        BadSum,          // the answer's checksum byte is wrong
        NoAnswer,        // the request is served but its answer is not sent
        NoiseBefore,     // bytes that start no frame go out before the answer
        OversizeBefore,  // a fast frame header announcing 4096 payload bytes, and some of them, first
        // What a relay on the line may do.
        DuplicateAnswer,     // the answer goes out twice
        DuplicateRequest,    // the request reaches the device twice; each of its answers goes out
        EarlierAnswerFirst,  // the answer given before the previous one goes out again ahead of this one
    };

    PtyServer(Framing framing, FrameHandler handler);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal (raw at once) and starts serving. 0 or an errno value.
    int Start();
    void Stop();
    // The path the client opens.
    const std::string& SlavePath() const { return slavePath_; }

    void InjectFault(Fault fault);
    size_t FramesServed() const { return framesServed_; }
    size_t BadFramesSeen() const { return badFrames_; }

private:
    void Run();
    void OnByte(uint8_t byte);
    void Serve(const Frame& payload);
    // The answer as it goes out on the line in the port's framing.
    Frame Framed(Frame answer) const;
    void WriteAll(const Frame& bytes);

    const Framing framing_;
    FrameHandler handler_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    ServerThread server_;

    std::mutex faultMutex_;
    std::deque<Fault> faults_;
    std::atomic<size_t> framesServed_{0};
    std::atomic<size_t> badFrames_{0};

    // The device's last two answers, oldest first (server thread only).
    std::deque<Frame> earlierAnswers_;

    // Receiver state (server thread only).
    Frame rx_;
    size_t expected_ = 0;  // whole frame length once known
};

}  // namespace qzsim
