#include "config/ConfigService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qzsim {

namespace {

constexpr uint8_t kCmdStatus = 0x21;
constexpr uint8_t kCmdDirect = 0x02;
constexpr uint8_t kCmdWriteParameter = 0x03;
constexpr uint8_t kCmdReadFunction = 0x24;
constexpr uint8_t kCmdWriteFunction = 0x04;
constexpr uint8_t kCmdWriteEmptyFunction = 0x44;
constexpr uint8_t kNoData = 0x40;
constexpr uint8_t kStateScanning = 0x02;
constexpr uint8_t kErrRefused = 32;

constexpr uint8_t kSubStop = 7;
constexpr uint8_t kSubSystem = 9;
constexpr uint8_t kSystemReset = 3;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The setting parameters of a factory-new device (and after its factory defaults) that are not
// 0, each a value that its setting accepts: the tolerances lie above zero, the outputs time is at
// least 1, each input has its own function. The two positions are too wide for one parameter and
// are held as a low byte and a high part.
struct FactorySetting {
    uint16_t id;
    int32_t value;
};
constexpr FactorySetting kFactorySettings[] = {
    {4, 1},             // rotation direction: clockwise
    {12, 1},            // power-on move: active
    {1, 1},             // output 1: normally open
    {2, 1},             // output 2
    {32, 1},            // output 3
    {33, 1},            // output 4
    {35, 50},           // Profibus address
    {3, 1},             // mode of new functions
    {40, 27000},        // teach angle of new functions, 270.00
    {5, 300},           // tolerance of new functions, 3.00
    {41, 1},            // output 1 function of new functions
    {42, 2},            // output 2 function
    {43, 2},            // output 3 function
    {44, 1},            // output 4 function
    {7, 4000 & 0xFF},   // position 1, 40.00: low byte
    {8, 4000 >> 8},     //   and high part
    {9, 13000 & 0xFF},  // position 2, 130.00: low byte
    {10, 13000 >> 8},   //   and high part
    {68, 1},            // outputs time
    {53, 1},            // input 1: its own function
    {55, 3},            // input 3: its own function
    {80, 63},           // DeviceNet MAC id
    {86, 10},           // tolerance of DIP-switch setting 00, 0.10
    {87, 100},          // DIP-switch setting 01, 1.00
    {88, 300},          // DIP-switch setting 10, 3.00
    {89, 1000},         // DIP-switch setting 11, 10.00
    {92, 10},
    {94, 2},
};

int32_t FactoryValue(uint16_t id)
{
    for (const FactorySetting& f : kFactorySettings)
        if (f.id == id) return f.value;
    return 0;
}

}  // namespace

const std::vector<std::vector<uint16_t>>& ConfigService::SettingParameters()
{
    // The device's configuration settings in its own order. Five geometry and position
    // settings are too wide for the old parameter format and travel as a low byte and a
    // high part; setting 28 (the variant) is fixed by the hardware and has no parameter.
    static const std::vector<std::vector<uint16_t>> settings = {
        {11},     {4},      {12},     {6},  {1},    {2},     {32}, {33},  {14}, {13}, {34}, {35}, {36}, {3},  {37},
        {38},     {39},     {40},     {5},  {0},    {41},    {42}, {43},  {44}, {45}, {46}, {47}, {48}, {},  // variant
        {22, 23}, {24, 25}, {26, 27}, {21}, {7, 8}, {9, 10}, {20}, {18},  {19}, {67}, {15}, {68}, {53}, {55}, {69},
        {70},     {72},     {73},     {74}, {79},   {80},    {81}, {82},  {83}, {86}, {87}, {88}, {89}, {90}, {91},
        {85},     {100},    {92},     {93}, {94},   {95},    {96}, {104},
    };
    return settings;
}

ConfigService::ConfigService(DeviceModel& model)
{
    model.Locked([&](DeviceModel& m) {
        DeviceProfile& p = m.profile();
        const bool small = (p.deviceType & 0xF0) == 0x10;
        const uint32_t version = p.paramVersion.value_or(0x2A2F3424u);
        size_t settingCount = std::min<size_t>(version & 0xFF, SettingParameters().size());
        if (settingCount == 41) settingCount = 43;  // one firmware generation reports 41 and holds 43
        recordFormat_ = static_cast<uint8_t>((version >> 8) & 0xFF);
        functions_.assign(small ? 4 : 512, SimFunction{});
        for (size_t k = 0; k < settingCount; ++k)
            for (uint16_t id : SettingParameters()[k])
                if (!m.parameters().count(id)) m.parameters()[id] = FactoryValue(id);
        m.parameters().try_emplace(17, 0);  // cluster start at function 0

        m.RegisterHandler(kCmdReadFunction,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { ReadFunction(d, r, y); });
        m.RegisterHandler(kCmdWriteFunction,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { WriteFunction(d, r, y, false); });
        m.RegisterHandler(kCmdWriteEmptyFunction,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { WriteFunction(d, r, y, true); });
        // Parameter writes, direct commands and status answers keep what the device does
        // with them anyway and add the configuration's side.
        baseWriteParameter_ = m.HandlerFor(kCmdWriteParameter);
        baseDirect_ = m.HandlerFor(kCmdDirect);
        baseStatus_ = m.HandlerFor(kCmdStatus);
        m.RegisterHandler(kCmdWriteParameter,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { WriteParameter(d, r, y); });
        m.RegisterHandler(kCmdDirect,
                          [this](DeviceModel& d, const SimMessage& r, Reply& y) { DirectCommand(d, r, y); });
        m.RegisterHandler(kCmdStatus, [this](DeviceModel& d, const SimMessage& r, Reply& y) { Status(d, r, y); });
        return 0;
    });
}

std::optional<std::array<uint8_t, kPackedFunctionSize>> ConfigService::Packed(uint16_t function) const
{
    if (function >= functions_.size() || !functions_[function].used) return std::nullopt;
    std::array<uint8_t, kPackedFunctionSize> out{};
    const std::vector<uint8_t>& rec = functions_[function].record;
    std::copy_n(rec.begin(), std::min(rec.size(), out.size()), out.begin());
    return out;
}

void ConfigService::Store(uint16_t function, const std::array<uint8_t, kPackedFunctionSize>& packed,
                          const std::vector<uint8_t>& extra)
{
    SimFunction& f = functions_.at(function);
    f.used = true;
    f.record.assign(std::max<size_t>(recordFormat_, kPackedFunctionSize), 0);
    std::copy(packed.begin(), packed.end(), f.record.begin());
    std::copy_n(extra.begin(), std::min(extra.size(), f.record.size() - kPackedFunctionSize),
                f.record.begin() + kPackedFunctionSize);
    f.record.resize(recordFormat_);
}

void ConfigService::ReadFunction(DeviceModel&, const SimMessage& request, Reply& reply)
{
    if (request.payloadLength() != 2) return reply.Error(kErrBadRequest, kSectionDevice);
    const uint16_t n = U16(request.payload());
    if (n >= functions_.size()) return reply.Error(kErrBadRequest, kSectionDevice, 0);

    auto fault = std::find_if(functionFaults_.begin(), functionFaults_.end(),
                              [n](const FunctionFault& f) { return f.function == n; });
    uint8_t payload[59] = {};
    const uint16_t echoed = (fault != functionFaults_.end() && fault->kind == FunctionAnswerFault::OtherNumber)
                                ? static_cast<uint16_t>(n + 1)
                                : n;
    payload[0] = static_cast<uint8_t>(echoed);
    payload[1] = static_cast<uint8_t>(echoed >> 8);
    const SimFunction& f = functions_[n];
    if (!f.used) return reply.Answer(payload, 2, kNoData);

    size_t length = 2 + std::min<size_t>(f.record.size(), sizeof payload - 2);
    std::copy_n(f.record.begin(), length - 2, payload + 2);
    if (fault != functionFaults_.end()) {
        if (fault->kind == FunctionAnswerFault::ShortAnswer) {
            length = fault->payloadLength;
            std::fill(payload + std::min<size_t>(length, sizeof payload), payload + sizeof payload, 0);
        } else if (fault->kind == FunctionAnswerFault::LongAnswer) {
            std::fill(payload + 54, payload + sizeof payload, fault->fill);
            // The length byte may claim more than a message can hold.
            SimMessage raw;
            raw.bytes[1] = kStartMark;
            raw.bytes[2] = request.command();
            raw.bytes[3] = fault->payloadLength;
            std::memcpy(raw.bytes + 4, payload, sizeof payload);
            return reply.Raw(raw.bytes, kMessageSize);
        }
    }
    reply.Answer(payload, length);
}

void ConfigService::WriteFunction(DeviceModel&, const SimMessage& request, Reply& reply, bool empty)
{
    const uint8_t len = request.payloadLength();
    if (len < 2) return reply.Error(kErrBadRequest, kSectionDevice);
    const uint16_t n = U16(request.payload());
    if (n >= functions_.size()) return reply.Error(kErrBadRequest, kSectionDevice, 0);
    if (empty) {
        functions_[n].used = false;
        functions_[n].record.clear();
        return reply.Answer(nullptr, 0);
    }
    // A record in the device's own format or longer; the device keeps what its format holds.
    if (len < 2 + std::min<size_t>(recordFormat_, kPackedFunctionSize))
        return reply.Error(kErrBadRequest, kSectionDevice);
    SimFunction& f = functions_[n];
    f.used = true;
    f.record.assign(request.payload() + 2, request.payload() + 2 + std::min<size_t>(len - 2, 57));
    f.record.resize(recordFormat_, 0);
    reply.Answer(nullptr, 0);
}

void ConfigService::WriteParameter(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    if (request.payloadLength() == 6) {
        const uint16_t id = U16(request.payload());
        if (m.parameters().count(id) && refusedWrites_.count(id))
            return reply.Error(kErrRefused, kSectionDevice, static_cast<uint8_t>(id));
    }
    baseWriteParameter_(m, request, reply);
}

void ConfigService::DirectCommand(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    baseDirect_(m, request, reply);
    if (request.payloadLength() < 3) return;
    const uint8_t sub = request.payload()[0];
    if (sub == kSubStop) {
        ++stops_;
        if (m.status().stateBits & kStateScanning) pollsUntilStopped_ = scanEndsAfterPolls_;
    } else if (sub == kSubSystem && request.payload()[1] == kSystemReset) {
        ++resets_;
    }
}

void ConfigService::Status(DeviceModel& m, const SimMessage& request, Reply& reply)
{
    if (pollsUntilStopped_ == 0) {
        m.status().stateBits = static_cast<uint8_t>(m.status().stateBits & ~kStateScanning);
        pollsUntilStopped_ = -1;
    }
    baseStatus_(m, request, reply);
    if (pollsUntilStopped_ > 0) --pollsUntilStopped_;
}

std::vector<std::string> WireLog(DeviceModel& model)
{
    return model.Locked([](DeviceModel& m) {
        std::vector<std::string> log;
        char text[32];
        for (const SimMessage& msg : m.receivedMessages()) {
            const uint8_t cmd = msg.command();
            const uint8_t* p = msg.payload();
            switch (cmd) {
            case 0x23:
            case 0x03:
            case 0x24:
            case 0x04:
            case 0x44: std::snprintf(text, sizeof text, "%02X:%u", cmd, U16(p)); break;
            case 0x2A: std::snprintf(text, sizeof text, "2A:%u", p[0]); break;
            case 0x02:
                if (p[0] == kSubSystem)
                    std::snprintf(text, sizeof text, "02:9:%u", p[1]);
                else
                    std::snprintf(text, sizeof text, "02:%u", p[0]);
                break;
            default: std::snprintf(text, sizeof text, "%02X", cmd); break;
            }
            log.emplace_back(text);
        }
        return log;
    });
}

}  // namespace qzsim
