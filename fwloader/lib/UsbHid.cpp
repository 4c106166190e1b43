/*
 * Runs the loader's USB HID channel: it finds a device by its product string, keeps one connection
 * to it and carries length-prefixed frames both ways inside fixed-size reports. A single Driver
 * object, guarded by its mutex, holds the state that callers share with a receive thread. UsbOpen
 * starts that thread, which stores an arriving report in one input slot; HidPoll and HidFetch, or
 * C_CommUsb on top of them, take it out. When the device leaves the bus, the same thread searches
 * for the saved name until the device is back or the thread is told to stop.
 */
#include "UsbHid.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "FwlCore.h"

namespace fwl {

std::shared_ptr<HidBackend> SystemHidBackend();  // UsbHidSystem.cpp

namespace {

// The mutex covers the fields, not the transfers: reads and writes copy the connection pointer
// under the lock and use the copy after releasing it. A slow transfer thus does not hold up other
// callers, and a connection dropped meanwhile lives until its last user is done.
struct Driver {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable arrived;  // a report or a receive error was recorded
    std::shared_ptr<HidBackend> backend;
    UsbTimings timings;
    std::string savedName;
    std::shared_ptr<HidConnection> connection;
    uint16_t inputLength = 0;
    uint16_t outputLength = 0;
    // Not enough by itself to send: in the quiet phase after an application start it stays true
    // while connection is already null, so HidSend and HidConnected test both.
    bool connected = false;
    uint8_t input[kUsbInputBufferSize] = {};
    // Zero marks the input slot as free; otherwise it is the byte count of the last read, which
    // HidFetch compares with inputLength.
    int receivedCount = 0;
    int receiveError = 0;
    uint8_t output[kUsbOutputBufferSize] = {};
    int* applStartFlag = nullptr;
    std::thread thread;
    bool stop = false;

    ~Driver() { StopThread(); }

    // The join must run without the mutex, because the receive thread needs it to see stop and
    // leave. Afterwards stop is cleared again, or the thread of a later UsbOpen would end at once.
    void StopThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
        std::lock_guard<std::mutex> lock(mutex);
        stop = false;
    }
};

Driver& D()
{
    static Driver driver;
    return driver;
}

std::shared_ptr<HidBackend> Backend()
{
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.backend) d.backend = SystemHidBackend();
    return d.backend;
}

int LoadApplStart(Driver& d)
{
    std::lock_guard<std::mutex> lock(d.mutex);
    // The mutex protects the pointer; the int itself belongs to whoever registered it and may be
    // used there without this lock, hence the atomic access.
    return d.applStartFlag ? std::atomic_ref<int>(*d.applStartFlag).load() : 0;
}

void ClearApplStart(Driver& d)
{
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.applStartFlag) std::atomic_ref<int>(*d.applStartFlag).store(0);
}

// Waits ms, or until the thread is asked to stop; true when it is asked to stop.
bool WaitOrStop(Driver& d, uint32_t ms)
{
    std::unique_lock<std::mutex> lock(d.mutex);
    // The predicate makes a stop request that came before the wait count too, so none is missed.
    return d.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return d.stop; });
}

// Keeps the low byte of each UTF-16 unit, so U+0141 becomes 0x41, and cuts overlong text.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        if (out.size() >= kUsbInputBufferSize / 2) break;
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

void ReceiveLoop();

// Finds the device by its product string and opens it; starts the receive thread on request.
bool FindAndOpen(const std::string& name, bool startThread, int* error)
{
    *error = 0;
    Driver& d = D();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // Saved before the search, so that Reconnect later looks for this name even if this
        // attempt fails.
        d.savedName = name;
    }
    std::shared_ptr<HidBackend> backend = Backend();
    if (!backend || name.size() > kUsbMaxProductName) {
        *error = USB_ERR_NOT_FOUND;
        return false;
    }
    std::vector<HidInterfaceInfo> table = backend->Enumerate();
    // Only the first ten interfaces are considered; with twelve in the table, the last two are not
    // looked at.
    if (table.size() > 10) table.resize(10);
    for (const HidInterfaceInfo& entry : table) {
        std::u16string product;
        if (!backend->GetProductString(entry.path, product) || Narrow(product) != name) continue;
        // Two bytes are the minimum because byte 0 precedes the payload length in byte 1.
        if (entry.inputReportLength < 2 || entry.inputReportLength > kUsbInputBufferSize ||
            entry.outputReportLength < 2 || entry.outputReportLength > kUsbOutputBufferSize)
            continue;  // reports that do not fit the buffers
        std::unique_ptr<HidConnection> connection = backend->Open(entry.path);
        if (!connection) continue;
        bool runThread;
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.connection = std::move(connection);
            d.inputLength = entry.inputReportLength;
            d.outputLength = entry.outputReportLength;
            d.connected = true;
            // A thread left from an earlier open is kept; it picks up the new connection on its
            // next pass.
            runThread = startThread && !d.thread.joinable();
        }
        if (runThread) {
            try {
                d.thread = std::thread(ReceiveLoop);
            } catch (...) {
                *error = USB_ERR_THREAD;
            }
        }
        return true;
    }
    *error = USB_ERR_NOT_FOUND;
    return false;
}

bool Reconnect()
{
    Driver& d = D();
    std::string name;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        name = d.savedName;
    }
    int error = 0;
    // No thread is started here, since this already runs on the receive thread.
    return FindAndOpen(name, false, &error);
}

// The device has gone: wait for it to come back. Returns false when the thread is to stop.
bool DeviceLost()
{
    Driver& d = D();
    UsbTimings timings;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.connection.reset();
        timings = d.timings;
    }
    // The device may leave the bus right after its last answer: let the caller take that answer
    // first, since it may carry the application-start marker that says why the device went.
    for (uint32_t waited = 0; waited < timings.pendingAnswerMs; ++waited) {
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            // HidFetch, HidDropPending or an error taken by HidPoll empties the slot and so ends
            // this wait early.
            if (d.receivedCount == 0) break;
        }
        if (WaitOrStop(d, 1)) return false;
    }
    // A further pause after the answer was taken gives the caller time to set the flag read next.
    if (WaitOrStop(d, timings.answerHandledMs)) return false;
    if (LoadApplStart(d)) {
        // The device restarts after the application-start answer: reconnect quietly at first.
        for (int cycle = 1;; ++cycle) {
            if (WaitOrStop(d, timings.reconnectApplStartMs)) return false;
            // With silentAttempts at 3, cycles 1 to 3 stay quiet; from cycle 4 on, the loss is
            // reported before each new attempt and the flag is cleared, yet the search goes on.
            if (cycle > timings.silentAttempts) {
                {
                    std::lock_guard<std::mutex> lock(d.mutex);
                    d.receiveError = USB_ERR_NOT_FOUND;
                    d.connected = false;
                    if (d.applStartFlag) std::atomic_ref<int>(*d.applStartFlag).store(0);
                }
                d.arrived.notify_all();
            }
            if (Reconnect()) {
                ClearApplStart(d);
                return true;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.receiveError = USB_ERR_NOT_FOUND;
        d.connected = false;
    }
    d.arrived.notify_all();
    for (;;) {
        if (WaitOrStop(d, timings.reconnectLostMs)) return false;
        if (Reconnect()) return true;
    }
}

void ReceiveLoop()
{
    Driver& d = D();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // Drops an error left from before this thread started.
        d.receiveError = 0;
    }
    uint8_t report[kUsbInputBufferSize];
    for (;;) {
        std::shared_ptr<HidConnection> connection;
        uint16_t length;
        int pollMs;
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            if (d.stop) return;
            connection = d.connection;
            length = d.inputLength;
            pollMs = d.timings.readPollMs;
        }
        // A result of 0 matches none of the branches below: the loop just goes round and checks
        // stop again. A missing connection is treated as a lost device.
        int n = connection ? connection->ReadReport(report, length, pollMs) : HidConnection::kLost;
        if (n > 0) {
            {
                std::lock_guard<std::mutex> lock(d.mutex);
                std::memcpy(d.input, report, static_cast<size_t>(n) > sizeof d.input ? sizeof d.input : n);
                d.receivedCount = n;
                d.connected = true;
            }
            d.arrived.notify_all();
        } else if (n == HidConnection::kLost) {
            if (!DeviceLost()) return;
        } else if (n < 0) {
            {
                std::lock_guard<std::mutex> lock(d.mutex);
                d.receiveError = USB_ERR_RECEIVE;
            }
            d.arrived.notify_all();
        }
    }
}

}  // namespace

void SetHidBackend(std::shared_ptr<HidBackend> backend)
{
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.backend = std::move(backend);
}

void SetUsbTimings(const UsbTimings& timings)
{
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.timings = timings;
}

short UsbOpen(const char* productName)
{
    int error = 0;
    FindAndOpen(productName ? productName : "", true, &error);
    return static_cast<short>(error);
}

bool HidSend(const uint8_t* data, uint16_t length, int* error)
{
    *error = 0;
    Driver& d = D();
    uint8_t report[kUsbOutputBufferSize];
    std::shared_ptr<HidConnection> connection;
    uint16_t reportLength;
    uint32_t timeoutMs;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.connected || !d.connection) {
            *error = USB_ERR_NOT_FOUND;
            return false;
        }
        if (length > kUsbMaxPayload) {
            *error = USB_ERR_PROTOCOL_SEND;
            return false;
        }
        // For 8 data bytes the report holds 0, then 8, then the data at offsets 2 to 9. The full
        // outputLength is written whatever the payload, and only a write of exactly that many
        // bytes counts as success.
        d.output[0] = 0;
        d.output[1] = static_cast<uint8_t>(length);
        std::memcpy(d.output + 2, data, length);
        reportLength = d.outputLength;
        std::memcpy(report, d.output, reportLength);
        connection = d.connection;
        timeoutMs = d.timings.sendTimeoutMs;
    }
    int n = connection->WriteReport(report, reportLength, static_cast<int>(timeoutMs));
    if (n == reportLength) return true;
    if (n > 0)
        *error = USB_ERR_PROTOCOL_SEND;
    else if (n == 0)
        *error = USB_ERR_SEND_TIMEOUT;
    else if (n == HidConnection::kLost)
        *error = USB_ERR_NOT_FOUND;
    else
        *error = USB_ERR_SEND;
    return false;
}

bool HidPoll(int* error)
{
    *error = 0;
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    // An error is handed out once and discards any report still waiting. The result is true in
    // that case as well, so callers must look at *error before fetching.
    if (d.receiveError != 0) {
        *error = d.receiveError;
        d.receiveError = 0;
        d.receivedCount = 0;
        return true;
    }
    return d.receivedCount != 0;
}

void HidWaitForReport(uint32_t ms)
{
    Driver& d = D();
    std::unique_lock<std::mutex> lock(d.mutex);
    // Returns at once when a report or error is already recorded, and consumes neither.
    d.arrived.wait_for(lock, std::chrono::milliseconds(ms),
                       [&] { return d.receivedCount != 0 || d.receiveError != 0; });
}

bool HidFetch(uint8_t* buffer, uint16_t* length, int* error)
{
    *error = 0;
    *length = 0;
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    // With 64-byte reports, a length byte of 8 passes as 8 + 2 fits, while 63 would need 65 bytes
    // and is refused. The slot is freed either way, so a bad report is not seen twice.
    bool ok = d.receivedCount != 0 && d.receivedCount == d.inputLength && d.input[1] <= kUsbMaxPayload &&
              d.input[1] + 2u <= d.inputLength;
    if (ok) {
        *length = d.input[1];
        std::memcpy(buffer, d.input + 2, *length);
    } else {
        *error = USB_ERR_PROTOCOL_RECEIVE;
    }
    d.receivedCount = 0;
    return ok;
}

void HidDropPending()
{
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    // A recorded receive error stays, so a lost device is still reported by the next HidPoll.
    d.receivedCount = 0;
}

void HidClose()
{
    Driver& d = D();
    // The thread must end first; otherwise it could reconnect and refill the fields cleared below.
    d.StopThread();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.connection.reset();
    d.connected = false;
    d.receivedCount = 0;
    d.receiveError = 0;
}

bool HidConnected()
{
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.connected && d.connection;
}

void HidSetApplStartFlag(int* flag)
{
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.applStartFlag = flag;
}

namespace {
void ForgetApplStartFlag(int* flag)
{
    Driver& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    // Clears the pointer only if it is still this owner's, because a newer C_CommUsb may have
    // registered its own flag. After this the receive thread no longer touches the int.
    if (d.applStartFlag == flag) d.applStartFlag = nullptr;
}
}  // namespace

}  // namespace fwl

C_CommUsb::C_CommUsb(int* applicationStartFlag) : flag_(applicationStartFlag)
{
    fwl::HidSetApplStartFlag(applicationStartFlag);
}

C_CommUsb::~C_CommUsb() { fwl::ForgetApplStartFlag(flag_); }

short C_CommUsb::Send(const uint8_t* data, uint16_t length, short* sent, uint32_t reserved)
{
    (void)sent, (void)reserved;
    if (length == kCommRepeatLastFrame) return 0;  // this channel cannot repeat a frame
    int error = 0;
    fwl::HidSend(data, length, &error);
    return static_cast<short>(error);
}

bool C_CommUsb::RcvReady(short* error)
{
    int e = 0;
    bool ready = fwl::HidPoll(&e);
    *error = static_cast<short>(e);
    return ready;
}

void C_CommUsb::Reset() { fwl::HidDropPending(); }

void C_CommUsb::WaitForData(uint32_t ms) { fwl::HidWaitForReport(ms); }

void C_CommUsb::ReadMsg(uint8_t* data, uint16_t* length)
{
    int error = 0;
    // The error code is not passed on; the caller recognises a bad report by length 0.
    if (!fwl::HidFetch(data, length, &error)) *length = 0;
}
