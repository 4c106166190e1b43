// The boot loader behind a lock, as the simulator's transports call it from their own threads,
// in the frame form of its transport. Leaving the bus means nothing on these transports.
#pragma once

#include <functional>
#include <mutex>

#include "BootLoaderServer.h"
#include "FrameHandler.h"

namespace qzsim {

class LockedBootLoader {
public:
    explicit LockedBootLoader(const qzsim::BootLoaderServer::Options& options) : server_(options) {}

    // The frame handler for a transport: the first answer of the boot loader.
    FrameHandler Handler()
    {
        return [this](const Frame& request) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto answers = server_.OnFrame(request.data(), request.size());
            server_.TakeLeave();
            return answers.empty() ? Frame{} : answers.front();
        };
    }
    void With(const std::function<void(qzsim::BootLoaderServer&)>& fn)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn(server_);
    }

private:
    std::mutex mutex_;
    qzsim::BootLoaderServer server_;
};

}  // namespace qzsim
