// The device's boot loader as its download objects 0x30F0 to 0x30FC see it: an
// object-transfer server (expedited and segmented download and upload, abort) in the 8-byte
// or the large frame form, a memory model that downloads fill and uploads read, the
// application that answers with the start marker and restarts into the boot loader, and
// faults injected per run. It works on frames: any transport can feed it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "MemorySpace.h"

namespace qzsim {

// Reasons the boot loader gives in the low byte of its abort codes.
enum BootAbortReason : uint8_t {
    kReasonNotStarted = 1,   // segment without a domain transfer under way
    kReasonParameters = 2,   // wrong parameters, malformed domain data
    kReasonIndex = 3,        // no such object
    kReasonSubindex = 4,     // no such subindex
    kReasonToggle = 7,       // toggle bit not alternated
    kReasonMemorySize = 13,  // beyond the memory
};

constexpr uint32_t kApplicationStartMarker = 0x11223344u;

enum class BootFault {
    None,
    Silence,       // from the trigger on, no answer at all
    Abort,         // answer the trigger frame with an abort carrying the reason
    RefuseStatus,  // answer an initiate download with the given status word
    WrongToggle,   // the upload segment response carries the wrong toggle
    Unplug,        // the device leaves the bus instead of answering
};

struct BootFaultPlan {
    BootFault kind = BootFault::None;
    uint16_t index = 0;   // object whose frames count; 0 = every frame
    unsigned after = 0;   // frames of that object that pass before the fault strikes
    uint8_t reason = 0;   // Abort
    uint32_t status = 0;  // RefuseStatus
};

struct ObjectWrite {
    uint16_t index;
    uint8_t subindex;
    std::vector<uint8_t> data;
};

// A flash of the device: where it begins, how large it is and how large its sectors are.
struct FlashLayout {
    uint32_t start = 0;
    uint32_t size = 0;
    uint32_t sectorSize = 0;
};

// The flash that byte 1 of a flash download's parameters names: the flash type in its low two bits
// (0 = 128 KiB in 16 KiB sectors, 1 = 512 KiB in 64 KiB sectors, 2 = 1 MiB in 128 KiB sectors), the
// high byte of the flash start segment in the bits above them. None for a type without a flash.
std::optional<FlashLayout> FlashOfType(uint8_t flashByte);

struct BinBlock {
    uint32_t address;
    uint32_t length;
    uint8_t flags;
};

class BootLoaderServer {
public:
    struct Options {
        bool largeForm = true;  // segments carry up to blockSize bytes, their length is the frame's
        uint16_t blockSize = 62;
        bool applicationRunning = false;
        uint64_t memorySize = 1ull << 32;  // of each address space
        // The flash that the parameters of a flash download (their byte 1) name. The download
        // erases the sectors it names before it writes, and data beyond the flash's end is
        // refused; a flash byte without a flash refuses the parameters. Unset: the parameters
        // name no flash, nothing is erased, and memorySize alone bounds the data.
        std::function<std::optional<FlashLayout>(uint8_t flashByte)> flash;
    };

    enum class Leave { None, Restart, Unplug };

    BootLoaderServer();
    explicit BootLoaderServer(const Options& options);

    // One frame from the PC; returns the answers (none or one frame).
    std::vector<std::vector<uint8_t>> OnFrame(const uint8_t* frame, size_t length);

    void SetFault(const BootFaultPlan& plan);
    // Whether the device leaves the bus after the last answer (restart or unplug); taken once.
    Leave TakeLeave();

    // Whether a segmented transfer is under way: every frame until its end belongs to it.
    bool TransferOpen() const { return transfer_ != Transfer::None; }
    // The link to the PC is gone: the device left the bus or restarted, or no program holds it
    // any more. A transfer under way ends with it.
    void LinkLost();

    // What the device behind the boot loader does with a stored download. A nonzero result
    // aborts the download with that reason; the device may restart (StartApplication).
    struct Stored {
        bool hex = false;      // an Intel HEX domain, else one block of a BIN download
        bool ram = false;      // into RAM, else flash (or the external space)
        uint32_t address = 0;  // BIN: where the block went
        uint32_t length = 0;
    };
    std::function<uint8_t(const Stored&)> onStored;
    // Sees every frame from the PC before the boot loader takes it, with the object the frame
    // belongs to (for a segment, the object of the transfer under way), so that a test can act at
    // a frame of its choice: change the file the PC is reading, set a fault, stop the PC.
    std::function<void(uint16_t index)> onFrame;
    // The boot loader leaves for the application (the device decides where it returns).
    void StartApplication();

    bool ApplicationRunning() const { return applicationRunning_; }
    void SetApplicationRunning(bool running) { applicationRunning_ = running; }
    uint32_t RequestParameter() const { return requestParameter_; }

    MemorySpace flash;
    MemorySpace ram;
    MemorySpace zorb5;
    // What the boot loader took, newest last: every value and domain (the newest few thousand,
    // at most a few MiB of data), and the image blocks written.
    std::vector<ObjectWrite> writes;
    std::vector<BinBlock> binBlocks;
    unsigned hexRecords = 0;
    unsigned frames = 0;

private:
    using Frames = std::vector<std::vector<uint8_t>>;
    Frames Answer(uint8_t cmd, uint16_t index, uint8_t sub, uint32_t word);
    Frames AbortFrame(uint16_t index, uint8_t sub, uint8_t reason);
    // A transfer ends: stored, refused, aborted by either side, given up for another, or its
    // link gone. What belonged to it (the domain, the megabyte slot) goes with it; the values
    // that every transfer writes anew stay.
    void EndDomain();
    uint8_t WriteValue(uint16_t index, uint8_t sub, const uint8_t* data, size_t size);
    uint8_t FinishDomain();
    uint8_t ApplyHexDomain(const std::vector<uint8_t>& data);
    MemorySpace& Space(uint8_t sub, bool zorb);
    uint8_t TakeFlash(uint8_t sub, const uint8_t params[4]);
    bool BeyondFlash(uint8_t sub, uint8_t flags, uint64_t address, uint64_t length) const;
    bool FaultStrikes(uint16_t index);
    void Record(ObjectWrite write);

    Options options_;
    BootFaultPlan fault_;
    unsigned faultCount_ = 0;
    bool faultDone_ = false;
    bool silent_ = false;
    Leave leave_ = Leave::None;
    bool applicationRunning_ = false;

    // Values of the download objects.
    uint32_t requestParameter_ = 0;
    uint8_t hexParams_[4] = {0x01, 0, 0, 0};
    uint8_t hexSub_ = 0;
    uint8_t binParams_[4] = {};
    uint8_t binSub_ = 0;
    uint8_t uploadParams_[4] = {0x01, 0, 0, 0};
    uint16_t slot_ = 0;  // of the next transfer only: EndDomain clears it
    uint32_t length_ = 0;
    uint32_t address_ = 0;
    // The flash of the newest flash download's parameters (when the options name flashes).
    FlashLayout flash_;

    // The transfer under way.
    enum class Transfer { None, Download, Upload } transfer_ = Transfer::None;
    uint16_t index_ = 0;
    uint8_t sub_ = 0;
    uint8_t toggle_ = 0;
    std::vector<uint8_t> domain_;
    size_t uploadPosition_ = 0;
};

}  // namespace qzsim
