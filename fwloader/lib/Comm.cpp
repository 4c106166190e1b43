/*
 * Chooses the channel object for a protocol: a factory installed for it goes first, otherwise a
 * built-in class is made. Both functions share one table under one mutex, and where no channel
 * results, a stand-by that fails its operations is returned instead of null.
 */
#include "Comm.h"

#include <array>
#include <mutex>

#include "CommCan.h"
#include "CommIcmp.h"
#include "CommV24.h"
#include "UsbHid.h"

namespace fwl {
namespace {
std::mutex g_factoryMutex;
// Indexed by the protocol value itself, 1 to 5, so entry 0 stays empty.
std::array<ChannelFactory, 6> g_factories;
}  // namespace

void SetChannelFactory(T_PROTOCOL protocol, ChannelFactory factory)
{
    if (protocol < PROT_CANOPEN || protocol > PROT_USB) return;
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factories[protocol] = std::move(factory);
}

std::unique_ptr<C_Comm> MakeChannel(T_PROTOCOL protocol, bool large, int* applStartFlag)
{
    ChannelFactory factory;
    if (protocol >= PROT_CANOPEN && protocol <= PROT_USB) {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        // Copied under the lock and called after its release, so a factory may itself call
        // SetChannelFactory without deadlock.
        factory = g_factories[protocol];
    }
    std::unique_ptr<C_Comm> channel;
    if (factory) {
        channel = factory(protocol, large, applStartFlag);
    } else if (protocol == PROT_USB) {
        channel = std::make_unique<C_CommUsb>(applStartFlag);
    } else if (protocol == PROT_CANOPEN || protocol == PROT_CAN_ALTID) {
        channel = std::make_unique<C_CommCan>();
    } else if (protocol == PROT_V24) {
        if (large)
            channel = std::make_unique<C_CommV24Fast>();
        else
            channel = std::make_unique<C_CommV24Chk>();
    } else if (protocol == PROT_ETHERNET) {
        channel = std::make_unique<C_CommIcmp>();
    }
    if (!channel) channel = std::make_unique<C_CommUnavailable>();
    return channel;
}

}  // namespace fwl
