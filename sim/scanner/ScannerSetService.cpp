#include "ScannerSetService.h"

#include <algorithm>
#include <cstring>

namespace qzsim {

namespace {
constexpr uint8_t kNoDataBit = 0x40;  // answer flag: the set holds no data
}  // namespace

const std::vector<std::string>& DefaultScannerSetNames()
{
    // Set 0 is the head the device found on its connector; sets 1 to 9 are the heads it knows,
    // in the order of the shipped scanner list.
    static const std::vector<std::string> names = {
        "RS-30 Standard", "RS-20 Compact", "RS-30 Standard", "RS-30 Long", "RS-45 Heavy",
        "RS-45 Long",     "RS-60 Wide",    "RL-100 Linear",  "RS-20 Fast", "RS-30 Fast",
    };
    return names;
}

ScannerSetBytes MakeScannerSet(const std::string& name)
{
    ScannerSetBytes set{};
    std::memcpy(set.data(), name.data(), std::min<size_t>(name.size(), 15));
    // Values from the name, so that every set differs and every byte position carries data.
    uint32_t seed = 2166136261u;
    for (unsigned char c : name) seed = (seed ^ c) * 16777619u;
    for (size_t off = 16; off < kScannerSetSize; off += 4) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t v = seed >> 4;
        std::memcpy(set.data() + off, &v, 4);  // little-endian host, as the device
    }
    return set;
}

ScannerSetService::ScannerSetService(DeviceModel& model)
{
    SetStandardNames(DefaultScannerSetNames());
    model.RegisterHandler(0x29, [this](DeviceModel&, const SimMessage& r, Reply& reply) { Read(r, reply); });
    model.RegisterHandler(0x09, [this](DeviceModel&, const SimMessage& r, Reply& reply) { Store(r, reply); });
    model.RegisterHandler(0x49, [this](DeviceModel&, const SimMessage& r, Reply& reply) { Clear(r, reply); });
}

void ScannerSetService::SetStandardNames(const std::vector<std::string>& names)
{
    for (auto it = sets_.begin(); it != sets_.end();) it = it->first < 128 ? sets_.erase(it) : std::next(it);
    for (size_t n = 0; n < names.size() && n < 128; ++n) sets_[int(n)] = MakeScannerSet(names[n]);
}

void ScannerSetService::Read(const SimMessage& r, Reply& reply)
{
    if (r.payloadLength() != 2 || r.payload()[0] > 129 || r.payload()[1] > 3) {
        reply.Error(kErrBadRequest, kSectionDevice);
        return;
    }
    const int set = r.payload()[0], block = r.payload()[1];
    uint8_t payload[2 + kScannerBlockSize] = {uint8_t(set), uint8_t(block)};
    auto it = sets_.find(set);
    if (it == sets_.end()) {
        reply.Answer(payload, sizeof payload, kNoDataBit);
        return;
    }
    std::memcpy(payload + 2, it->second.data() + kScannerBlockSize * block, kScannerBlockSize);
    reply.Answer(payload, sizeof payload);
}

void ScannerSetService::Store(const SimMessage& r, Reply& reply)
{
    const uint8_t* p = r.payload();
    if (r.payloadLength() != 2 + kScannerBlockSize || (p[0] != 0x80 && p[0] != 0x81) || p[1] > 3) {
        reply.Error(kErrBadRequest, kSectionDevice);
        return;
    }
    auto& set = sets_[p[0]];  // an empty user set starts from zeros
    std::memcpy(set.data() + kScannerBlockSize * p[1], p + 2, kScannerBlockSize);
    reply.Answer(p, 2);
}

void ScannerSetService::Clear(const SimMessage& r, Reply& reply)
{
    const uint8_t* p = r.payload();
    if (r.payloadLength() != 1 || (p[0] != 0x80 && p[0] != 0x81)) {
        reply.Error(kErrBadRequest, kSectionDevice);
        return;
    }
    sets_.erase(p[0]);
    reply.Answer(p, 1);
}

}  // namespace qzsim
