// USB HID transport of the download library: one device per process, found by its product
// string, with a receive thread that reads input reports and reconnects after the device has
// left the bus; and the channel C_CommUsb that carries one SDO frame per report.
//
// Reports are handled with the report id in byte 0: an output report is
// [0][n][n payload bytes][rest], an input report [id][n][n payload bytes][rest].
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Comm.h"

namespace fwl {

// Codes of the USB class.
enum : uint16_t {
    USB_ERR_PARAMETERS = 0xD002,
    USB_ERR_RECEIVE = 0xD004,
    USB_ERR_SEND = 0xD006,
    USB_ERR_PROTOCOL_RECEIVE = 0xD007,
    USB_ERR_PROTOCOL_SEND = 0xD008,
    USB_ERR_SEND_TIMEOUT = 0xD009,
    USB_ERR_NOT_FOUND = 0xD00A,
    USB_ERR_THREAD = 0xD00C,
};

constexpr size_t kUsbInputBufferSize = 256;
constexpr size_t kUsbOutputBufferSize = 66;
constexpr size_t kUsbMaxProductName = 79;
constexpr uint16_t kUsbMaxPayload = 63;

// One HID interface of usage page 0xFF00, usage 1, with its report lengths (report id included).
struct HidInterfaceInfo {
    std::string path;
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
};

// An opened HID interface.
class HidConnection {
public:
    virtual ~HidConnection() = default;
    enum : int { kLost = -1, kFailed = -2 };
    // Reads one input report (report id in byte 0). Returns its length, 0 when nothing arrived
    // within timeoutMs, kLost when the device has gone, kFailed for any other failure.
    virtual int ReadReport(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // Writes one output report (report id in byte 0). Returns the bytes taken, 0 when the
    // device did not take it within timeoutMs, kLost or kFailed.
    virtual int WriteReport(const uint8_t* report, size_t length, int timeoutMs) = 0;
};

// The HID devices of the system, as the transport sees them.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    // The present interfaces of usage page 0xFF00, usage 1, in the system's order.
    virtual std::vector<HidInterfaceInfo> Enumerate() = 0;
    // Product string of an interface; false when it cannot be read.
    virtual bool GetProductString(const std::string& path, std::u16string& product) = 0;
    virtual std::unique_ptr<HidConnection> Open(const std::string& path) = 0;
};

// Timings of the driver (tests shorten them).
struct UsbTimings {
    uint32_t reconnectApplStartMs = 300;  // while the application-start flag is set
    uint32_t reconnectLostMs = 1000;      // otherwise
    int silentAttempts = 20;
    uint32_t sendTimeoutMs = 7000;   // a whole send
    int readPollMs = 50;             // how often the receive thread looks at its stop flag
    uint32_t pendingAnswerMs = 500;  // after a loss: longest wait for the last answer to be taken
    uint32_t answerHandledMs = 20;   // and for it to be handled
};

// Installs the HID backend (nullptr: the system's, when one is built in).
void SetHidBackend(std::shared_ptr<HidBackend> backend);
void SetUsbTimings(const UsbTimings& timings);

// Driver operations.
short UsbOpen(const char* productName);
bool HidSend(const uint8_t* data, uint16_t length, int* error);
bool HidPoll(int* error);
// Waits at most ms until a report or a receive error is pending.
void HidWaitForReport(uint32_t ms);
bool HidFetch(uint8_t* buffer, uint16_t* length, int* error);
void HidDropPending();
// Closes the device and stops the receive thread.
void HidClose();
bool HidConnected();
// Where the receive thread clears the application-start flag after a reconnection.
void HidSetApplStartFlag(int* flag);

}  // namespace fwl

// The channel over the USB driver: one SDO frame per report.
class C_CommUsb : public C_Comm {
public:
    explicit C_CommUsb(int* applicationStartFlag);
    ~C_CommUsb() override;
    short Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved) override;
    bool RcvReady(short* error) override;
    void ReadMsg(uint8_t* data, uint16_t* length) override;
    void WaitForData(uint32_t ms) override;
    // Drops a report that is still waiting: it answers an earlier request.
    void Reset() override;

private:
    int* flag_;
};
