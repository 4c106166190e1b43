/*
 * Runs the boot loader in the caller's thread: Send passes the frame to the server and queues the
 * answers at once, so RcvReady only looks at the queue and ReadMsg takes the oldest.
 * UseDirectChannel installs this channel for the protocols and RestoreChannels removes it.
 */
#include "DirectChannel.h"

#include <cstring>

namespace fwltest {

short DirectChannel::Send(const uint8_t* data, uint16_t length, short*, uint32_t)
{
    if (length == kCommRepeatLastFrame) return 0;
    for (auto& answer : server_->OnFrame(data, length)) answers_.push_back(std::move(answer));
    server_->TakeLeave();
    return 0;
}

bool DirectChannel::RcvReady(short* error)
{
    *error = 0;
    return !answers_.empty();
}

// Call only after RcvReady returned true; the buffer must hold the whole answer.
void DirectChannel::ReadMsg(uint8_t* data, uint16_t* length)
{
    *length = static_cast<uint16_t>(answers_.front().size());
    std::memcpy(data, answers_.front().data(), *length);
    answers_.pop_front();
}

void UseDirectChannel(std::shared_ptr<qzsim::BootLoaderServer> server)
{
    for (T_PROTOCOL p : {PROT_CANOPEN, PROT_CAN_ALTID, PROT_V24, PROT_ETHERNET, PROT_USB})
        fwl::SetChannelFactory(p, [server](T_PROTOCOL, bool, int*) -> std::unique_ptr<C_Comm> {
            return std::make_unique<DirectChannel>(server);
        });
}

void RestoreChannels()
{
    for (T_PROTOCOL p : {PROT_CANOPEN, PROT_CAN_ALTID, PROT_V24, PROT_ETHERNET, PROT_USB})
        fwl::SetChannelFactory(p, nullptr);
}

}  // namespace fwltest
