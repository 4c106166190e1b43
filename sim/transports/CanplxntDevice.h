#pragma once
// The parallel-port CAN dongle's kernel driver, as the simulator plays it: the device behind the
// driver manager stand-in, answering device-control requests (device type 0xC002, functions 1
// to 4, 6 to 9 and 11 to 17) with the driver's records. The dongle is a node on the simulated
// CAN bus; the driver keeps a few received frames per receive object and reports lost ones as
// an overrun. A receive request that finds no frame may wait a little for one (WouldWait): the
// caller of the device then holds it until the bus brings something or the wait is over. When
// the bus puts the dongle's controller off the bus, every status word carries the error byte
// 0x80, sends are not taken and nothing is heard, until the driver's reset or a new open.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "CanBusPacket.h"

namespace qzsim {

class CanplxntDevice {
public:
    // One device-control call as it reached the driver.
    struct Call {
        uint32_t code;
        std::vector<uint8_t> input;
        uint32_t outputLength;
    };
    // Applied to the next call they concern, one each, in the order injected.
    enum class FaultKind {
        OpenRefused,      // the next open of the device is refused
        ErrorByte,        // the next status word carries this error byte
        OverrunByte,      // the next status word carries this overrun byte
        DriverError,      // the next call fails with this code of the driver's own
        TransmitterBusy,  // the next send (function 9) is not taken
        HandleOutside,    // the next receive object gets this handle
    };
    struct Fault {
        FaultKind kind;
        uint32_t value = 0;
    };
    // What a call answers: 0 or a failure code (bit 29 set: the driver's own), and the output.
    struct Answer {
        uint32_t result = 0;
        std::vector<uint8_t> output;
    };

    static constexpr uint8_t kDeviceNumber = 3;
    static constexpr size_t kQueueDepth = 4;       // frames kept per receive object
    static constexpr uint8_t kErrorBusOff = 0x80;  // the error byte while the controller is off the bus
    // How long a receive request that finds no frame may wait for one, unless a test sets it.
    static constexpr int kReceiveWaitMs = 5;

    explicit CanplxntDevice(std::string busSocket = {});
    ~CanplxntDevice();
    CanplxntDevice(const CanplxntDevice&) = delete;
    CanplxntDevice& operator=(const CanplxntDevice&) = delete;

    void SetBusSocket(const std::string& path);
    void SetReceiveWait(int ms) { receiveWaitMs_ = ms; }
    int ReceiveWaitMs() const { return receiveWaitMs_; }
    void InjectFault(Fault fault);
    std::vector<Call> Calls() const;

    // A connection asks to open the device: false when the open is refused.
    bool OpenHandle();
    Answer Control(uint32_t code, const std::vector<uint8_t>& input, uint32_t outputLength);
    // Whether the call would find nothing to hand out now and may wait for the bus: a receive
    // request for an open object without a FIFO whose queue is empty, with nothing to report.
    bool WouldWait(uint32_t code, const std::vector<uint8_t>& input);
    // The dongle's socket on the bus, -1 when it is not on it: readable when something arrived.
    int BusFd() const;

private:
    struct Object {
        bool open = false;
        uint16_t id = 0;
        uint32_t fifoToken = 0;
        std::deque<CanBusFrame> queue;
        bool lost = false;
    };
    Answer Serve(uint32_t function, const std::vector<uint8_t>& in, uint32_t outLen);
    bool TakeFault(FaultKind kind, uint32_t* value = nullptr);
    uint16_t StatusWord(bool lost);
    void Receive();
    void Dispatch(const CanBusFrame& frame);
    // Joins the bus and waits for its welcome; false when the dongle does not reach it.
    bool ConnectBus(int baudIndex);
    void DisconnectBus();

    mutable std::mutex mutex_;
    std::atomic<int> receiveWaitMs_{kReceiveWaitMs};
    std::string busSocket_;
    int bus_ = -1;
    bool running_ = false;
    uint32_t nodeFaults_ = 0;  // CanNodeFault bits the bus put the controller into
    uint16_t globalMask_ = 0x7FF;
    uint16_t diagMask_ = 0;
    Object objects_[15];
    std::deque<Fault> faults_;
    std::vector<Call> calls_;
};

}  // namespace qzsim
