#pragma once
// The bus of the main loop's sequence test, behind the link's door to the USB transport
// (UsbOpen, UsbSend, UsbPoll, UsbFetch, UsbClose and the receive thread of link/C_thrrcv) and
// behind the transport's wait for activity (HidWaitForActivity): a program linked with this
// file takes these in place of the library's, so that the link's own port (the loss count
// included) and its own transactions (the settling of what the main loop has in flight
// included) run on the calling thread against scripted devices, in modelled time: a wait does
// not sleep, it lets the bus's clock run on.
//
// HidWaitForActivity lives in the transport beside what the link needs of it (the loss count),
// so it is taken over at link time (--wrap, set by the CMake target that builds this file).
#include <cstdint>

namespace scriptedbus {

// What stands behind the door.
class Bus {
public:
    virtual ~Bus() = default;
    virtual int Open(int* error) = 0;
    virtual int Send(const uint8_t* message, uint16_t length, int* error) = 0;
    virtual int Poll(int* error) = 0;
    virtual int Fetch(uint8_t* message, uint16_t* length, int* error) = 0;
    // Up to `milliseconds` of modelled time pass, less when a report or a receive error arrives.
    virtual void WaitForActivity(int milliseconds) = 0;
};

// Puts `bus` (not owned; nullptr: none) behind the door.
void Attach(Bus* bus);

}  // namespace scriptedbus
