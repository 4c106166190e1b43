#pragma once
// USB HID access of the suite: enumerate HID interfaces, open one, write one output report,
// read one input report with a time-out, and notice when the device is gone.
//
// Two implementations stand behind this interface:
//  - hidapi's hidraw backend (the real device);
//  - the device simulator's HID socket, when the environment variable QZ_DEVSIM names one or
//    more socket paths (separated by ':'). Enumeration then lists the simulated interfaces only.
//
// Reports are handled in the layout that Windows uses: byte 0 is the report id (0 for a device
// without numbered reports), the report data follows, and the report lengths count that byte.
// Plain C++, no Qt: QZ_Config's link and the download library both use it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qzplatform {

// One HID interface as enumeration sees it.
struct HidInterfaceInfo {
    std::string path;        // hidraw node, or "devsim:<socket path>" for the simulator
    uint16_t usagePage = 0;  // of the top-level collection (0xFF00 when the interface has one)
    uint16_t usage = 0;
    uint16_t inputReportLength = 0;   // bytes of the longest input report, report-id byte included
    uint16_t outputReportLength = 0;  // bytes of the longest output report, report-id byte included
    std::u16string productString;     // the product string in UTF-16 units, empty when none
};

// Every present HID interface, each path once, in a stable order. Interfaces whose report
// lengths cannot be read are listed with lengths 0.
std::vector<HidInterfaceInfo> EnumerateHidInterfaces();

// Reads the product string of one interface afresh. False when it cannot be opened or has none.
bool ReadHidProductString(const std::string& path, std::u16string& product);

// True when QZ_DEVSIM selects the simulator in place of the real devices.
bool HidUsesSimulator();

enum class HidAccess { Read, Write, ReadWrite };

enum class HidReadResult {
    Report,       // one report was read
    Timeout,      // nothing came within the time-out
    Interrupted,  // Interrupt() was called
    Lost,         // the device is gone (unplugged, or its node removed)
    Error,        // a read failed for another reason; osError tells which
};

// One opened interface. Read and Write may run on different threads; use one object per
// direction (as the link does) or keep each direction on one thread.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    HidDevice() = default;
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Writes one output report: data[0] is the report id, size the report length with it.
    // Returns the number of bytes written (size when complete), or -1 with *osError set
    // (an errno value; ENODEV when the device is gone).
    virtual int Write(const uint8_t* data, size_t size, int* osError) = 0;

    // Reads one input report into buffer: buffer[0] becomes the report id (0), the report
    // data follows; *received gets the bytes stored, report-id byte included, at most size.
    // timeoutMs < 0 waits without limit. *osError is set with Error and Lost.
    virtual HidReadResult Read(uint8_t* buffer, size_t size, int timeoutMs, size_t* received, int* osError) = 0;

    // Makes a Read that blocks on another thread return Interrupted soon (at the latest after
    // a short slice), and every later Read return Interrupted at once.
    virtual void Interrupt() = 0;
};

// Opens an interface by the path enumeration gave. nullptr with *osError on failure.
std::unique_ptr<HidDevice> OpenHidDevice(const std::string& path, HidAccess access, int* osError);

// ---- parts exposed for tests and for the simulator ----

// Lengths found in a HID report descriptor: the longest input and output report in bytes,
// with one report-id byte added (as Windows counts them), and the usage of the first
// application collection. False when the descriptor is malformed.
struct HidDescriptorSummary {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
};
bool ParseHidReportDescriptor(const uint8_t* data, size_t size, HidDescriptorSummary& summary);

// The hello packet with which the simulator's socket greets every connection:
// "QZDEVSIM", then little-endian u16 usage page, usage, input length, output length,
// product string length in units, then the product string as UTF-16LE.
constexpr char kDevsimMagic[8] = {'Q', 'Z', 'D', 'E', 'V', 'S', 'I', 'M'};
std::vector<uint8_t> EncodeDevsimHello(const HidInterfaceInfo& info);
bool DecodeDevsimHello(const uint8_t* data, size_t size, HidInterfaceInfo& info);

}  // namespace qzplatform
