// Fuzz entry point: a PROFINET module image (tps_fsw/*.IMG) as the module's update reads it and
// sends it block by block to a device that takes every block.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzScratch.h"
#include "link/DeviceMessage.h"
#include "link/fuzz/AnswerScenarios.h"
#include "link/fuzz/ScriptedDevice.h"
#include "update/ProfinetUpdate.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

// A device that acknowledges every request.
class Acknowledging final : public fuzzdevice::AnswerSource {
public:
    void Request(const uint8_t* message, uint16_t) override { command_ = message[2]; }
    void Next(std::vector<uint8_t>& events) override { events = {4, 0, kStartMark, uint8_t(command_ & 0x0F), 0}; }

private:
    uint8_t command_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdevice::ResetProgramState();
    const std::string path = WriteFuzzFile("tps_fsw/FUZZ.IMG", data, size);
    TpsImage image;
    Require(ReadWholeFile(path, image) == 1);
    Require(image.Length == size && image.Data.size() == size);

    // The blocks carry the image in order, the last one marked, and the progress stays within 100.
    const uint32_t count = TpsBlockCount(image);
    std::vector<uint8_t> carried;
    for (uint32_t b = 0; b < count; ++b) {
        uint16_t timeout = 0;
        const DeviceMessage m = MakeTpsImageBlock(image, b, &timeout);
        const uint32_t word = uint32_t(m[5]) | uint32_t(m[6]) << 8 | uint32_t(m[7]) << 16 | uint32_t(m[8]) << 24;
        const bool last = b + 1 == count;
        Require(word == (b | (last ? kTpsLastBlock : 0)));
        Require(timeout == (last ? kTpsLastBlockTimeoutMs : kTpsBlockTimeoutMs));
        const size_t take = std::min<size_t>(kTpsBlockBytes, size - carried.size());
        carried.insert(carried.end(), m.bytes + 9, m.bytes + 9 + take);
        Require(TpsProgress(image, b) >= 0 && TpsProgress(image, b) <= 100);
    }
    Require(carried == std::vector<uint8_t>(data, data + size));

    Acknowledging device;
    fuzzdevice::Attach(&device);
    ErrorInfo error{};
    Require(DownloadTpsImage(image, &error) == 1);
    Require(fuzzdevice::Requests().size() == count);
    fuzzdevice::Attach(nullptr);
    return 0;
}
