#pragma once
// One simulated QZ Talvo9, seen from the device side: it takes the messages of output reports,
// answers them from its state, and can be told to misbehave.
//
// Messages: byte 0 sequence number, byte 1 start mark 0xBB, byte 2 command, byte 3 payload
// length, payload from byte 4 (at most 59 bytes). An answer echoes the command, sets bit 7 for
// an error answer (byte 4 code, byte 5 text section, byte 6 parameter when the length is 3)
// and bit 6 when the requested object holds no data.
//
// Commands are served by handlers registered per command byte, so that further commands
// (function entries, scanner sets, PROFINET image blocks ...) plug in beside the built-in ones.
// In boot-loader mode the status answer has no payload and every other report goes to the
// boot-loader handler, which speaks the download protocol.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "DeviceProfile.h"

namespace qzsim {

constexpr size_t kMessageSize = 63;
constexpr uint8_t kStartMark = 0xBB;

// Text sections of error answers.
constexpr uint8_t kSectionHost = 1, kSectionComm = 2, kSectionDevice = 3;
// The device's error codes used by the built-in handlers.
constexpr uint8_t kErrUnknownObject = 6;  // unknown parameter, block, area or command
constexpr uint8_t kErrBadRequest = 7;     // malformed request (length, range)

// The 50-byte status record, field by field.
struct SimStatusRecord {
    uint8_t stateBits = 0x01;  // at zero position
    uint8_t errorBits = 0;
    int32_t currentAngle = 0;
    int32_t objectAngle = 0;
    uint16_t selectedFunction = 0xFFFF;
    uint16_t runningFunction = 0xFFFF;
    uint16_t resultFunction = 0xFFFF;
    int32_t resultObjectValue = 0;
    int32_t resultCounter = 0;
    uint16_t inputBits = 0;
    uint8_t outputBits = 0;
    uint8_t dipSwitches = 0;
    uint16_t hexSwitches = 0;
    int32_t currentValue = -1;
    int32_t objectValue = -1;
    uint16_t moduleFlags = 0x10;
    uint16_t statusFlags = 0;
    int32_t secondObjectValue = 0;
    uint16_t traceFunction = 0xFFFF;
    uint8_t traceState = 0;
    uint8_t reserved = 0;

    static constexpr size_t kSize = 50;
    void Encode(uint8_t out[kSize]) const;
};

// One message as the device received or sends it.
struct SimMessage {
    uint8_t bytes[kMessageSize] = {};
    uint8_t length = 0;  // message length as the report's length byte gave it
    uint8_t command() const { return bytes[2]; }
    uint8_t payloadLength() const { return bytes[3]; }
    const uint8_t* payload() const { return bytes + 4; }
};

// Whether a received message is a status request (start mark, command 0x21). A report that
// is no message arrives as an empty one and is none.
inline bool IsStatusRequest(const SimMessage& m)
{
    return m.length >= 3 && m.bytes[1] == kStartMark && m.command() == 0x21;
}

// One input report to send, with what a fault may do to it.
struct SimOutput {
    std::vector<uint8_t> report;  // report data without the report-id byte
    std::chrono::milliseconds delay{0};
};

// Faults, set per run. Each applies to the requests it matches (command 0 = any), after
// `skip` matching requests, `count` times (count < 0: always).
enum class FaultKind {
    NoAnswer,            // the request is swallowed
    Late,                // the answer comes after `delay`
    Foreign,             // an answer with another command nibble (a status answer) comes instead
    ErrorAnswer,         // the request is refused (not carried out): error answer with code, section
                         // and parameter (length 3)
    ErrorAnswerNoParam,  // refused as ErrorAnswer, the answer with code and section only (length 2)
    LengthByte64,        // the answer's report carries a length byte of 64
    ShortReport,         // the answer's report is shorter than the input report length
    ShortStatus,         // status answers carry only `statusLength` bytes of the record
    Unplug,              // the device goes away on this request; back after `delay` (0: stays away)
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    uint8_t command = 0;               // 0: any command
    std::optional<uint16_t> objectId;  // parameter id / block number / area, when the command has one
    int skip = 0;
    int count = 1;
    std::chrono::milliseconds delay{0};
    uint8_t code = 1, section = kSectionDevice, parameter = 0;
    uint8_t statusLength = 40;
};

class DeviceModel;

// What a request did to the link as a whole (beyond its answers).
struct LinkAction {
    bool unplug = false;
    std::chrono::milliseconds replugAfter{0};
};

// Builds the answers of one request.
class Reply {
public:
    explicit Reply(const SimMessage& request) : request_(request) {}
    // An answer echoing the request's command (with `flags` or'ed in) and the given payload.
    void Answer(const uint8_t* payload, size_t length, uint8_t flags = 0);
    void Answer(const std::vector<uint8_t>& payload, uint8_t flags = 0)
    {
        Answer(payload.data(), payload.size(), flags);
    }
    // An error answer: with parameter (length 3) or without (length 2).
    void Error(uint8_t code, uint8_t section, std::optional<uint8_t> parameter = std::nullopt);
    // A message with any command byte (for boot-loader protocols and faults).
    void Raw(const uint8_t* message, size_t length);
    // A whole input report as it goes out (report data without report-id byte).
    void Report(std::vector<uint8_t> report, std::chrono::milliseconds delay = {});

    const SimMessage& request() const { return request_; }
    std::vector<SimMessage>& messages() { return messages_; }
    std::vector<SimOutput>& reports() { return reports_; }
    // What the link must do after these answers (the boot loader leaves the bus when it restarts).
    LinkAction& linkAction() { return linkAction_; }

private:
    const SimMessage& request_;
    std::vector<SimMessage> messages_;
    std::vector<SimOutput> reports_;
    LinkAction linkAction_;
};

// A command handler runs with the model locked.
using CommandHandler = std::function<void(DeviceModel&, const SimMessage&, Reply&)>;
// The boot-loader handler gets the raw output report (without report-id byte).
using BootLoaderHandler = std::function<void(DeviceModel&, const uint8_t* report, size_t size, Reply&)>;

class DeviceModel {
public:
    explicit DeviceModel(DeviceProfile profile = MakeProfile("standard"));

    // Takes one output report (report data without the report-id byte), returns the input
    // reports to send in reply and what the link must do. Thread-safe.
    std::vector<SimOutput> HandleReport(const uint8_t* report, size_t size, LinkAction* action);

    // ---- state, for handlers (model locked) and for tests (through Locked) ----
    DeviceProfile& profile() { return profile_; }
    SimStatusRecord& status() { return status_; }
    std::map<uint16_t, int32_t>& parameters() { return parameters_; }
    std::vector<uint8_t>& memoryArea(uint8_t area) { return memory_[area]; }
    std::map<uint8_t, std::vector<uint8_t>>& infoBlocks() { return blocks_; }  // block -> data from block byte 1
    std::vector<SimMessage>& receivedMessages() { return received_; }
    std::vector<uint8_t>& sequenceNumbers() { return sequences_; }
    std::vector<std::vector<uint8_t>>& rawReports() { return rawReports_; }  // every output report as received
    std::vector<std::vector<uint8_t>>& directCommands() { return directCommands_; }
    bool& bootLoaderMode() { return bootLoader_; }
    // Rebuilds the identity blocks 2 (firmware, logic, article) and 5 (boot loader) from the
    // profile, after the device's programs changed.
    void RefreshVersionBlocks();

    // Runs f with the model locked.
    template <class F>
    auto Locked(F&& f)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return f(*this);
    }

    void RegisterHandler(uint8_t command, CommandHandler handler);
    // State of a command set that lives as long as the model, one per type (see
    // DeviceExtensions.h); null when the set is not installed.
    template <class T>
    T* Extension()
    {
        auto it = extensions_.find(std::type_index(typeid(T)));
        return it == extensions_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    void SetExtension(std::shared_ptr<T> state)
    {
        extensions_[std::type_index(typeid(T))] = std::move(state);
    }
    // The handler registered for `command` now (empty when none), so that a handler
    // registered later can extend it.
    CommandHandler HandlerFor(uint8_t command);
    void SetBootLoaderHandler(BootLoaderHandler handler);
    // Takes the reports that are no message while the application runs (loader frames).
    void SetApplicationFrameHandler(BootLoaderHandler handler);
    // What the device does when no program holds its link any more (the boot loader ends a
    // transfer under way); runs with the model locked.
    void SetLinkEndedHandler(std::function<void(DeviceModel&)> handler);
    // No program holds the device's link any more: the last connection closed, or the device
    // left the bus. Thread-safe.
    void LinkEnded();
    void AddFault(const Fault& fault);
    void ClearFaults();

    // The status answer's payload as it goes out now (50 bytes, fewer with ShortStatus,
    // none in boot-loader mode).
    std::vector<uint8_t> StatusPayload();

private:
    void InstallBuiltinHandlers();
    void Dispatch(const SimMessage& request, Reply& reply);
    Fault* MatchFault(const SimMessage& request);
    static std::optional<uint16_t> ObjectIdOf(const SimMessage& request);

    std::recursive_mutex mutex_;
    DeviceProfile profile_;
    SimStatusRecord status_;
    std::map<uint16_t, int32_t> parameters_;
    std::map<uint8_t, std::vector<uint8_t>> memory_;
    std::map<uint8_t, std::vector<uint8_t>> blocks_;
    std::map<uint8_t, CommandHandler> handlers_;
    BootLoaderHandler bootLoaderHandler_;
    BootLoaderHandler applicationFrameHandler_;
    std::function<void(DeviceModel&)> linkEndedHandler_;
    std::vector<Fault> faults_;
    std::vector<int> faultSeen_;
    std::vector<SimMessage> received_;
    std::vector<uint8_t> sequences_;
    std::vector<std::vector<uint8_t>> rawReports_;
    std::vector<std::vector<uint8_t>> directCommands_;
    std::optional<uint8_t> shortStatusLength_;
    bool bootLoader_ = false;
    std::map<std::type_index, std::shared_ptr<void>> extensions_;
};

}  // namespace qzsim
