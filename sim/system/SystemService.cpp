/*
 * Carries out system commands and takes in PROFINET images on the device's side. A system command
 * first goes through the direct-command handler installed earlier, and only if that answers
 * without an error are the functions reset, the command counted and the restart handed to the
 * caller as a link action. Image blocks are gathered in order in one buffer; the last block
 * triggers the check, the takeover and the new version in information block 30. Command-line
 * options can switch off the restart and the image check or change the time off the bus.
 */
#include "SystemService.h"

#include <algorithm>
#include <cstdlib>

#include "MemoryMap.h"
#include "RecordLimit.h"
#include "config/ConfigService.h"

namespace qzsim {

namespace {

constexpr uint8_t kCmdDirect = 0x02;
constexpr uint8_t kCmdProfinetBlock = 0x0E;
constexpr uint8_t kSubSystem = 9;
constexpr uint8_t kFactoryDefaults = 1, kClearEeprom = 2, kReset = 3, kClearMemory = 10;
constexpr size_t kBlockData = 54;
constexpr uint8_t kBlockPayload = 59;
constexpr uint32_t kLastBlock = 0x80000000u;
constexpr size_t kBlock30VersionAt = 42;
// The module's flash: an image may not be larger.
constexpr size_t kModuleImageLimit = 1048576 + kBlockData;

uint32_t Get32(const uint8_t* p)
{
    // Builds the value lowest byte first whatever the host's byte order: 01 00 00 80 gives
    // 0x80000001, which is block 1 and the last one.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

SystemService::SystemService(DeviceModel& model, const SystemOptions& options) : options_(options)
{
    model.Locked([&](DeviceModel& m) {
        // Taken before the new handler replaces it; fetched later, it would be this service's own
        // handler and call itself without end.
        baseDirect_ = m.HandlerFor(kCmdDirect);
        m.RegisterHandler(kCmdDirect,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { SystemCommand(d, r, y); });
        m.RegisterHandler(kCmdProfinetBlock,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { ProfinetBlock(d, r, y); });
        return 0;
    });
}

void SystemService::SystemCommand(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    // A message with fewer than 3 payload bytes is not treated as a system command and is left to
    // the earlier handler.
    const bool system = request.payloadLength() >= 3 && request.payload()[0] == kSubSystem;
    const uint8_t what = system ? request.payload()[1] : 0;
    // Unknown codes are refused before the earlier handler sees them, so no part of them is
    // carried out.
    if (system && what != kFactoryDefaults && what != kClearEeprom && what != kReset && what != kClearMemory) {
        reply.Error(kErrUnknownObject, kSectionDevice);
        return;
    }
    if (baseDirect_) baseDirect_(m, request, reply);
    // Without an answer, or with the error bit in its command byte, the command counts as not
    // carried out: nothing is recorded and no restart follows.
    if (!system || reply.messages().empty() || (reply.messages().back().bytes[2] & 0x80)) return;
    AppendBounded(systemCommands_, what, 1000);
    if (what == kFactoryDefaults) {
        // The functions go as well as the settings (the base handler restored the parameters).
        if (auto* config = m.Extension<ConfigService>())
            for (SimFunction& f : config->functions()) f = SimFunction{};
    }
    if (!options_.restart) return;
    ++restarts_;
    // The hook's result replaces the whole link action, so it must come first; the two fields set
    // after it then hold whatever the hook returned.
    if (restart_) reply.linkAction() = restart_(m);
    reply.linkAction().unplug = true;
    reply.linkAction().replugAfter = options_.restartAway;
}

bool SystemService::HasProfinetModule(DeviceModel& m)
{
    // `count` is used because indexing the map would create block 30 on a device that has none.
    return (m.profile().deviceType & 0x0F) == 4 && m.infoBlocks().count(30) != 0;
}

void SystemService::ProfinetBlock(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    if (!HasProfinetModule(m)) {
        reply.Error(kErrUnknownObject, kSectionDevice);
        return;
    }
    // 59 bytes are the leading 1, four bytes of block word and 54 of image data.
    if (request.payloadLength() != kBlockPayload || request.payload()[0] != 1) {
        reply.Error(kErrBadRequest, kSectionDevice);
        return;
    }
    const uint32_t word = Get32(request.payload() + 1);
    const uint32_t number = word & ~kLastBlock;
    // Recorded before the order is checked, so refused blocks are in the list as well.
    AppendBounded(blockWords_, word, 100000);
    // Resetting here lets block 0 pass the order check below at any time, even in the middle of
    // another image.
    if (number == 0) {
        image_.clear();
        nextBlock_ = 0;
    }
    // The limit leaves room for padding: 1048576 bytes need 19419 blocks, which hold 1048626
    // bytes, and one more block would exceed it.
    if (number != nextBlock_ || image_.size() + kBlockData > kModuleImageLimit) {
        // A gap or a repeat: the image is broken, the next one starts at block 0.
        image_.clear();
        nextBlock_ = 0;
        reply.Error(kErrBadRequest, kSectionDevice);
        return;
    }
    image_.insert(image_.end(), request.payload() + 5, request.payload() + 5 + kBlockData);
    ++nextBlock_;
    if (!(word & kLastBlock)) {
        reply.Answer(nullptr, 0);
        return;
    }
    // The next image must start at block 0. The buffer itself is kept until then, so the received
    // image can still be read.
    nextBlock_ = 0;
    uint8_t version[6] = {};
    // With the check switched off an invalid image is installed too, but it supplies no version,
    // so block 30 stays as it was.
    const bool valid = fwmap::ReadProfinetImage(image_.data(), image_.size(), version);
    if (!valid && options_.checkProfinetImage) {
        reply.Error(kErrBadRequest, kSectionDevice);
        return;
    }
    reply.Answer(nullptr, 0);
    // The module restarts into the new image; block 30 then reports its version.
    installed_ = image_;
    ++profinetRestarts_;
    if (valid) {
        std::vector<uint8_t>& b30 = m.infoBlocks()[30];
        // Grows the block to at least 48 bytes, so that the version fits at 42 to 47, and never
        // shortens a longer one.
        b30.resize(std::max<size_t>(b30.size(), kBlock30VersionAt + 6));
        std::copy(version, version + 6, b30.begin() + kBlock30VersionAt);
    }
}

// The result tells whether the argument belongs to this service, not whether its value was good: a
// wrong value returns true with `error` set.
bool ParseSystemArgument(int argc, char** argv, int& i, SystemOptions& options, std::string& error)
{
    const std::string a = argv[i];
    if (a == "--no-restart") {
        options.restart = false;
        return true;
    }
    if (a == "--tps-any-image") {
        options.checkProfinetImage = false;
        return true;
    }
    if (a == "--restart-away") {
        char* end = nullptr;
        const long ms = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
        // The missing value is tested first, because `end` is still null then. A value such as 12x
        // stops at the x and is refused; an empty one parses as 0 and fails the range.
        if (i + 1 >= argc || *end != '\0' || ms < 1 || ms > 60000) {
            error = "--restart-away needs milliseconds (1 to 60000)";
            return true;
        }
        options.restartAway = std::chrono::milliseconds(ms);
        // Steps over the value, so that the caller does not take it for an option of its own.
        ++i;
        return true;
    }
    return false;
}

std::string SystemOptionsUsage()
{
    return "  --no-restart   system commands (factory defaults, clears, reset) are carried out and\n"
           "                 acknowledged, but the device does not restart\n"
           "  --restart-away MS  how long a restart keeps the device off the bus (default 1000)\n"
           "  --tps-any-image  the PROFINET module takes any image (else only a module image)\n"
           "  PROFINET block faults: --fault no-answer,cmd=0x0E,id=BLOCK (or error,...)\n";
}

}  // namespace qzsim
