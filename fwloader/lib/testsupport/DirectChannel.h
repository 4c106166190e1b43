// Test support: the simulated boot loader reached in-process over a direct frame channel.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "BootLoaderServer.h"
#include "Comm.h"

namespace fwltest {

// A channel that hands every frame straight to the boot loader and keeps its answers.
class DirectChannel : public C_Comm {
public:
    explicit DirectChannel(std::shared_ptr<qzsim::BootLoaderServer> server) : server_(std::move(server)) {}
    short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved) override;
    bool RcvReady(short* error) override;
    void ReadMsg(uint8_t* data, uint16_t* length) override;
    void Reset() override { answers_.clear(); }
    // The boot loader needs no transfer objects: opening them always succeeds.
    short OpenObjects(uint16_t, uint16_t) override { return 0; }

private:
    std::shared_ptr<qzsim::BootLoaderServer> server_;
    std::deque<std::vector<uint8_t>> answers_;
};

// Makes the SDO clients of every protocol talk to the server over DirectChannel.
void UseDirectChannel(std::shared_ptr<qzsim::BootLoaderServer> server);
void RestoreChannels();

}  // namespace fwltest
