#pragma once
// The one door to the USB HID transport: five plain operations, and the receive thread.
#include <atomic>
#include <cstdint>
#include <thread>

// Finds and opens the device (the argument is not used). 1 on success, else 0 with error 10.
int UsbOpen(int unused, int* error);
// Ends the receive thread (waiting for it), then closes the device's handles. Always 1.
int UsbClose(uint16_t unused, void* unusedError);
// Sends one message of at most 63 bytes. 1 when it was written.
int UsbSend(const uint8_t* message, uint16_t length, int* error);
// Takes the waiting report's message (room for 63 bytes). 1 when a message was taken.
int UsbFetch(uint8_t* message, uint16_t* length, int* error);
// 1 when a report or a receive error is waiting; never blocks.
int UsbPoll(int* error);

// The receive thread: runs the transport's receive loop beside the GUI thread until the link
// is closed. Created suspended by the main window and resumed after the first open.
class C_ThrRcv {
public:
    explicit C_ThrRcv(bool CreateSuspended);
    ~C_ThrRcv();
    C_ThrRcv(const C_ThrRcv&) = delete;
    C_ThrRcv& operator=(const C_ThrRcv&) = delete;

    // Starts the thread; a second call does nothing.
    void Resume();
    // Asks the loop to stop and waits until it has ended. Safe to call more than once.
    void Terminate();
    bool Running() const { return thread_.joinable(); }

private:
    void Execute();
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool started_ = false;
};

// The one receive thread of the program (set by the main window when it creates it; UsbClose
// ends it before the handles are released).
extern C_ThrRcv* ReceiveThread;
