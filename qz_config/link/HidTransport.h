#pragma once
// The USB HID transport of the device link: finds the device by its product string, sends each
// message as one output report with the transport's running sequence number in byte 0, and
// keeps the newest input report in one slot that the GUI thread polls and fetches.
//
// Plain functions over module-level state. The GUI thread opens, sends, polls, fetches and
// closes; the receive thread runs HidReceiveLoop and reopens the device after a loss. Everything
// the two threads share is guarded: one mutex for the device table, handles and report lengths,
// one for the input report slot and the receive status.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qzplatform {
class HidDevice;
}

// Transport error codes (beside OS error codes passed on from a failed write).
enum : int {
    HID_OK = 0,
    HID_ERR_SHORT_PENDING_WRITE = 2,  // a write that completed after pending was short or failed
    HID_ERR_READ = 4,                 // a read failed; HidReceiveDetail and HidReceiveError tell more
    HID_ERR_NO_REPORT = 7,            // no complete report waiting, or its length byte is 64 or more
    HID_ERR_TOO_LONG = 8,             // message of 64 bytes or more; or a write completed short at once
    HID_ERR_WRITE_TIMEOUT = 9,        // the write did not complete
    HID_ERR_NOT_CONNECTED = 10,       // not connected / not found / lost
};

// Where a read failed (HidReceiveDetail with receive status 4).
enum : int {
    HID_DETAIL_COMPLETION = 10,  // the read itself failed
    HID_DETAIL_WAIT = 11,        // waiting for a report failed
    HID_DETAIL_REQUEST = 12,     // the read could not be issued
};

constexpr int kHidMaxDevices = 10;
constexpr uint16_t kHidMaxReportLength = 1024;  // interfaces announcing longer reports are passed over

struct THidDeviceEntry {
    std::string path;
    uint16_t InputReportByteLength = 0;
    uint16_t OutputReportByteLength = 0;
};
struct THidDeviceTable {
    int count = 0;
    THidDeviceEntry entries[kHidMaxDevices];
};

enum THidWriteState : uint16_t { WriteIdle = 0, WritePrepared = 1, WritePending = 2 };

// ---- module-level state ----
extern THidDeviceTable HidDeviceTable;  // guarded by the link mutex
extern std::atomic<int> HidConnected;   // 1 while the device is open
extern uint8_t HidSequence;             // GUI thread only
extern THidWriteState HidWriteState;    // GUI thread only
uint16_t HidInputLengthNow();           // HidInputLength of the open interface
uint16_t HidOutputLengthNow();          // HidOutputLength of the open interface
int HidReceiveDetailNow();              // HidReceiveDetail, for the main loop's message
int HidReceiveErrorNow();               // HidReceiveError (an OS error code)

// ---- the transport functions ----
void HidResetDeviceTable();
int HidEnumerate();
int HidGetProductString(int index, char* text, int size);
int HidOpenDevice(int index, std::shared_ptr<qzplatform::HidDevice>* read,
                  std::shared_ptr<qzplatform::HidDevice>* write);
void HidCloseHandles();
int HidFindAndOpen(int* error);
int HidClose();
int HidPrepareReport(const uint8_t* message, uint16_t length, int* error);
int HidWriteStep(int* error);
int HidSend(const uint8_t* message, uint16_t length, int* error);
int HidFetch(uint8_t* message, uint16_t* length, int* error);
int HidPoll(int* error);

// The body of the receive thread; returns once `stop` is set (HidStopReceiveLoop wakes it).
void HidReceiveLoop(const std::atomic<bool>& stop);
// Wakes a receive loop that waits for a report or for the next reconnect attempt, so that it
// sees its stop request (the open read handle stays interrupted: only for ending the loop).
void HidWakeReceiveLoop();
// Ends the current pause between reconnect attempts: the device is looked for at once. While the
// link is lost, returns once that look is done (at most 500 ms), so that a read that follows
// finds a device that is back.
void HidReconnectNow();

// Waits up to `milliseconds` of real time for a report or a receive error to arrive (returns
// at once when one is waiting). Lets a transaction wait without spinning a core.
void HidWaitForActivity(int milliseconds);

// Pause between reconnect attempts after a loss (1000 ms; tests shorten it).
extern std::atomic<int> HidReconnectPauseMs;

// Losses of the device the receive thread has met (each counted before it is reported). A
// reconnection clears the report, and a transaction may take it: the main loop compares the
// count so that it learns of every loss.
extern std::atomic<uint32_t> HidLossCount;

// Reports that a newer one replaced in the input slot before they were fetched: an answer awaited
// since then may be among them.
extern std::atomic<uint32_t> HidReportsReplaced;

// Counters for tests and benchmarks.
extern std::atomic<uint64_t> HidReportsFetched;
extern std::atomic<uint64_t> HidReportsReceived;

// Drops a waiting report and receive status (after the link was closed).
void HidDiscardInput();
