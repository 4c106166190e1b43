#include "link/HidTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "HidPlatform.h"

THidDeviceTable HidDeviceTable;
std::atomic<int> HidConnected{0};
uint8_t HidSequence = 0;
THidWriteState HidWriteState = WriteIdle;
std::atomic<int> HidReconnectPauseMs{1000};
std::atomic<uint64_t> HidReportsFetched{0};
std::atomic<uint64_t> HidReportsReceived{0};
std::atomic<uint32_t> HidLossCount{0};
std::atomic<uint32_t> HidReportsReplaced{0};

namespace {

using DevicePtr = std::shared_ptr<qzplatform::HidDevice>;

// Device table, handles and report lengths: written by the GUI thread (open, close) and by the
// receive thread (recovery).
std::recursive_mutex LinkMutex;
DevicePtr HidReadHandle;
DevicePtr HidWriteHandle;
uint16_t HidInputLength = 0;
uint16_t HidOutputLength = 0;

// The input report slot and the receive status.
std::mutex SlotMutex;
std::condition_variable SlotChanged;
uint8_t InputSlot[kHidMaxReportLength];
int HidReceivedBytes = 0;
int HidReceiveStatus = 0;
int HidReceiveDetail = 0;
int HidReceiveError = 0;

// Wakes the receive loop's reconnect pause.
std::mutex WakeMutex;
std::condition_variable WakeSignal;
bool WakeRequested = false;
// The receive loop looking for a lost device, and its attempts so far (both under WakeMutex):
// HidReconnectNow waits for the outcome of the attempt it asks for.
bool Recovering = false;
constexpr int kReconnectAttemptWaitMs = 500;
unsigned ReconnectAttempts = 0;
std::condition_variable AttemptMade;

// GUI thread only.
uint8_t OutputReport[kHidMaxReportLength];

const char* const kAcceptedProducts[] = {"QZ Talvo 9", "QZ-Talvo 9"};

}  // namespace

uint16_t HidInputLengthNow()
{
    std::lock_guard<std::recursive_mutex> lock(LinkMutex);
    return HidInputLength;
}

uint16_t HidOutputLengthNow()
{
    std::lock_guard<std::recursive_mutex> lock(LinkMutex);
    return HidOutputLength;
}

int HidReceiveDetailNow()
{
    std::lock_guard<std::mutex> lock(SlotMutex);
    return HidReceiveDetail;
}

int HidReceiveErrorNow()
{
    std::lock_guard<std::mutex> lock(SlotMutex);
    return HidReceiveError;
}

void HidResetDeviceTable()
{
    std::lock_guard<std::recursive_mutex> lock(LinkMutex);
    HidDeviceTable.count = 0;
    for (auto& e : HidDeviceTable.entries) e = THidDeviceEntry{};
}

int HidEnumerate()
{
    // The enumeration itself runs without the lock (it opens devices and may take a while);
    // only the table is written under it.
    const std::vector<qzplatform::HidInterfaceInfo> found = qzplatform::EnumerateHidInterfaces();
    std::lock_guard<std::recursive_mutex> lock(LinkMutex);
    for (const qzplatform::HidInterfaceInfo& info : found) {
        if (HidDeviceTable.count >= kHidMaxDevices) break;
        if (info.usagePage != 0xFF00 || info.usage != 1) continue;
        // A report must hold the report id and the length byte, and fit our buffers.
        if (info.inputReportLength < 2 || info.outputReportLength < 2 || info.inputReportLength > kHidMaxReportLength ||
            info.outputReportLength > kHidMaxReportLength)
            continue;
        THidDeviceEntry& e = HidDeviceTable.entries[HidDeviceTable.count++];
        e.path = info.path;
        e.InputReportByteLength = info.inputReportLength;
        e.OutputReportByteLength = info.outputReportLength;
    }
    return HidDeviceTable.count;
}

int HidGetProductString(int index, char* text, int size)
{
    if (!text || size <= 0) return 0;
    text[0] = '\0';
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> lock(LinkMutex);
        if (index < 0 || index >= HidDeviceTable.count || HidDeviceTable.entries[index].path.empty()) return 0;
        path = HidDeviceTable.entries[index].path;
    }
    std::u16string product;
    if (!qzplatform::ReadHidProductString(path, product)) return 0;
    // The low 8 bits of each unit, up to and including the first zero unit, at most size bytes;
    // always terminated.
    int k = 0;
    for (; k < size; ++k) {
        const char16_t unit = k < int(product.size()) ? product[size_t(k)] : u'\0';
        text[k] = char(uint8_t(unit & 0xFF));
        if (text[k] == '\0') break;
    }
    if (k == size) text[size - 1] = '\0';
    return 1;
}

int HidOpenDevice(int index, DevicePtr* read, DevicePtr* write)
{
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> lock(LinkMutex);
        if (index < 0 || index >= HidDeviceTable.count) return 0;
        path = HidDeviceTable.entries[index].path;
    }
    int err = 0;
    std::unique_ptr<qzplatform::HidDevice> r = qzplatform::OpenHidDevice(path, qzplatform::HidAccess::Read, &err);
    if (!r) return 0;
    std::unique_ptr<qzplatform::HidDevice> w = qzplatform::OpenHidDevice(path, qzplatform::HidAccess::Write, &err);
    if (!w) return 0;  // the read handle closes with r
    *read = std::move(r);
    *write = std::move(w);
    return 1;
}

void HidCloseHandles()
{
    DevicePtr r, w;
    {
        std::lock_guard<std::recursive_mutex> lock(LinkMutex);
        r.swap(HidReadHandle);
        w.swap(HidWriteHandle);
    }
    // Released here; a thread still inside a read or write on them keeps its own reference
    // until it returns.
}

int HidFindAndOpen(int* error)
{
    int dummy;
    if (!error) error = &dummy;
    *error = HID_OK;
    // Runs on one thread at a time: the GUI thread before the receive thread starts, later the
    // receive thread alone. The lock is held only while shared state is written.
    HidResetDeviceTable();
    const int count = HidEnumerate();
    for (int i = 0; i < count; ++i) {
        char product[256];
        if (!HidGetProductString(i, product, sizeof product)) continue;
        bool accepted = false;
        for (const char* name : kAcceptedProducts) accepted = accepted || std::strcmp(product, name) == 0;
        if (!accepted) continue;
        DevicePtr r, w;
        if (!HidOpenDevice(i, &r, &w)) continue;
        {
            std::lock_guard<std::recursive_mutex> lock(LinkMutex);
            HidInputLength = HidDeviceTable.entries[i].InputReportByteLength;
            HidOutputLength = HidDeviceTable.entries[i].OutputReportByteLength;
            HidReadHandle = std::move(r);
            HidWriteHandle = std::move(w);
        }
        HidConnected = 1;  // only after handles and lengths are in place
        return 1;
    }
    *error = HID_ERR_NOT_CONNECTED;
    return 0;
}

int HidClose()
{
    HidCloseHandles();
    return 1;
}

int HidPrepareReport(const uint8_t* message, uint16_t length, int* error)
{
    *error = HID_OK;
    if (length >= 64) {
        *error = HID_ERR_TOO_LONG;
        return 0;
    }
    const uint16_t reportLength = HidOutputLengthNow();
    std::memset(OutputReport, 0, sizeof OutputReport);
    OutputReport[0] = 0;
    OutputReport[1] = uint8_t(length);
    // An output report shorter than the message and its two leading bytes carries it cut short.
    const size_t room = reportLength > 2 ? reportLength - 2u : 0u;
    if (message && length) std::memcpy(OutputReport + 2, message, std::min<size_t>(length, room));
    OutputReport[2] = HidSequence;
    HidWriteState = WritePrepared;
    return 1;
}

int HidWriteStep(int* error)
{
    *error = HID_OK;
    switch (HidWriteState) {
    case WritePrepared: {
        DevicePtr w;
        uint16_t len;
        {
            std::lock_guard<std::recursive_mutex> lock(LinkMutex);
            w = HidWriteHandle;
            len = HidOutputLength;
        }
        HidWriteState = WriteIdle;
        if (!w || len == 0) {
            *error = HID_ERR_NOT_CONNECTED;
            return 1;
        }
        int os = 0;
        // The write completes before it returns: there is no pending state on this platform.
        const int n = w->Write(OutputReport, len, &os);
        if (n == int(len)) {
            ++HidSequence;  // every completed full write advances the number (255 -> 0)
        } else if (n >= 0) {
            *error = HID_ERR_TOO_LONG;
        } else {
            *error = os == ENODEV ? HID_ERR_NOT_CONNECTED : (os != 0 ? os : EIO);
        }
        return 1;
    }
    case WritePending:  // not reached: writes complete synchronously
        HidWriteState = WriteIdle;
        return 1;
    case WriteIdle:
    default: return 1;
    }
}

int HidSend(const uint8_t* message, uint16_t length, int* error)
{
    *error = HID_OK;
    if (!HidConnected) {
        *error = HID_ERR_NOT_CONNECTED;
        return 0;
    }
    if (!HidPrepareReport(message, length, error)) return 0;
    for (int step = 0; step < 1000000; ++step) {
        if (HidWriteStep(error)) return *error == HID_OK ? 1 : 0;
    }
    *error = HID_ERR_WRITE_TIMEOUT;
    return 0;
}

int HidFetch(uint8_t* message, uint16_t* length, int* error)
{
    *error = HID_OK;
    *length = 0;
    const uint16_t inputLength = HidInputLengthNow();
    std::lock_guard<std::mutex> lock(SlotMutex);
    const int received = HidReceivedBytes;
    if (received == 0 || received != int(inputLength)) {
        *error = HID_ERR_NO_REPORT;
    } else {
        const uint8_t n = InputSlot[1];
        // The length byte must stay below 64 and within the bytes actually read.
        if (n >= 64 || int(n) + 2 > received) {
            *error = HID_ERR_NO_REPORT;
        } else {
            *length = n;
            if (n) std::memcpy(message, InputSlot + 2, n);
            ++HidReportsFetched;
        }
    }
    HidReceivedBytes = 0;
    return *error == HID_OK ? 1 : 0;
}

int HidPoll(int* error)
{
    *error = HID_OK;
    std::lock_guard<std::mutex> lock(SlotMutex);
    if (HidReceiveStatus != 0) {
        *error = HidReceiveStatus;
        HidReceiveStatus = 0;
        HidReceivedBytes = 0;
        return 1;
    }
    return HidReceivedBytes != 0 ? 1 : 0;
}

void HidWaitForActivity(int milliseconds)
{
    std::unique_lock<std::mutex> lock(SlotMutex);
    SlotChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [] { return HidReceivedBytes != 0 || HidReceiveStatus != 0; });
}

void HidWakeReceiveLoop()
{
    {
        std::lock_guard<std::mutex> lock(WakeMutex);
        WakeRequested = true;
    }
    WakeSignal.notify_all();
    std::lock_guard<std::recursive_mutex> lock(LinkMutex);
    if (HidReadHandle) HidReadHandle->Interrupt();
}

void HidReconnectNow()
{
    std::unique_lock<std::mutex> lock(WakeMutex);
    WakeRequested = true;
    WakeSignal.notify_all();
    if (!Recovering) return;
    // A caller that asks for the attempt reads from the device next: it waits for the attempt
    // (a look for the device takes milliseconds), or it would find the link still closed.
    const unsigned before = ReconnectAttempts;
    AttemptMade.wait_for(lock, std::chrono::milliseconds(kReconnectAttemptWaitMs),
                         [&] { return ReconnectAttempts != before || !Recovering; });
}

namespace {

// Waits up to ms, or until woken.
void PauseReceiveLoop(int ms, const std::atomic<bool>& stop)
{
    std::unique_lock<std::mutex> lock(WakeMutex);
    WakeSignal.wait_for(lock, std::chrono::milliseconds(ms), [&] { return WakeRequested || stop.load(); });
    WakeRequested = false;
}

void SetReceiveStatus(int status, int detail, int osError)
{
    {
        std::lock_guard<std::mutex> lock(SlotMutex);
        HidReceiveStatus = status;
        if (detail) HidReceiveDetail = detail;
        HidReceiveError = osError;
    }
    SlotChanged.notify_all();
}

// After a loss: report it, close, and look for the device once per pause until it is back.
void Recover(int osError, const std::atomic<bool>& stop)
{
    ++HidLossCount;
    SetReceiveStatus(HID_ERR_NOT_CONNECTED, 0, osError);
    HidConnected = 0;
    HidClose();
    auto attempted = [](bool stillLost) {
        {
            std::lock_guard<std::mutex> lock(WakeMutex);
            ++ReconnectAttempts;
            Recovering = stillLost;
        }
        AttemptMade.notify_all();
    };
    {
        std::lock_guard<std::mutex> lock(WakeMutex);
        Recovering = true;
    }
    while (!stop) {
        PauseReceiveLoop(HidReconnectPauseMs.load(), stop);
        if (stop) break;
        int error = 0;
        if (HidFindAndOpen(&error)) {
            {
                std::lock_guard<std::mutex> lock(SlotMutex);
                HidReceiveStatus = 0;
            }
            attempted(false);
            return;
        }
        attempted(true);
    }
    attempted(false);
}

}  // namespace

void HidReceiveLoop(const std::atomic<bool>& stop)
{
    {
        std::lock_guard<std::mutex> lock(SlotMutex);
        HidReceiveStatus = 0;
    }
    uint8_t buffer[kHidMaxReportLength];
    while (!stop) {
        DevicePtr r;
        uint16_t len;
        {
            std::lock_guard<std::recursive_mutex> lock(LinkMutex);
            r = HidReadHandle;
            len = HidInputLength;
        }
        if (!r || len == 0) {
            Recover(ENODEV, stop);
            continue;
        }
        size_t got = 0;
        int os = 0;
        switch (r->Read(buffer, len, -1, &got, &os)) {
        case qzplatform::HidReadResult::Report: {
            {
                // The whole report enters the slot at once; a newer one replaces one not fetched.
                std::lock_guard<std::mutex> lock(SlotMutex);
                if (HidReceivedBytes != 0) ++HidReportsReplaced;
                std::memcpy(InputSlot, buffer, got);
                HidReceivedBytes = int(got);
            }
            ++HidReportsReceived;
            HidConnected = 1;
            SlotChanged.notify_all();
            break;
        }
        case qzplatform::HidReadResult::Timeout: break;
        case qzplatform::HidReadResult::Interrupted:
            if (!stop) PauseReceiveLoop(10, stop);
            break;
        case qzplatform::HidReadResult::Lost: Recover(os, stop); break;
        case qzplatform::HidReadResult::Error:
            SetReceiveStatus(HID_ERR_READ, HID_DETAIL_COMPLETION, os);
            PauseReceiveLoop(10, stop);  // a persistent failure must not spin a core
            break;
        }
    }
    std::lock_guard<std::mutex> lock(WakeMutex);
    WakeRequested = false;
}

void HidDiscardInput()
{
    std::lock_guard<std::mutex> lock(SlotMutex);
    HidReceivedBytes = 0;
    HidReceiveStatus = 0;
}
