/*
 * Sets up and takes down a simulated device for the transfer tests and gives them access to its
 * state. SetUp first clears the shared transfer values, then installs the prompts, the progress
 * window and the wait window, and only then opens the link; TearDown closes the link before it
 * removes them. SwitchDevice repeats the link part for another profile but leaves the shared
 * values as the test has set them. Device state is reached through the model's lock, and the
 * seeded makers at the end give repeatable records and parameters.
 */
#include "TransferFixture.h"

#include <algorithm>

#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "texts/ShowError.h"
#include "link/HidTransport.h"

void ResetTransferState()
{
    CurrentImage = ConfigImage{};
    SavedImage = ConfigImage{};
    FunctionCount = 512;
    LongOperationActive = 0;
    SaveResetState = 0;
    SaveToFileBarred = 0;
    SaveToDeviceBarred = 0;
    ErrorParamIndex = -1;
    ErrorEntryNumber = -1;
    GlobalErrorInfo = ErrorInfo{};
    std::fill(std::begin(ProfinetStationName), std::end(ProfinetStationName), 0);
    FunctionRows.clear();
    CurrentDataPath = TDatenPfad{};
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
}

void TransferFixture::SetUp()
{
    UseStagedTexts();
    ResetTransferState();
    prompts = std::make_unique<ScriptedPrompts>();
    // The earlier window is kept because progress is a member of this fixture and must not stay
    // installed after the test.
    previousProgress = SetProgressWindow(&progress);
    SetDeviceWaitWindow([this](const std::u16string& text) { waitTexts.push_back(text); });
    LinkFixture::SetUp();
    config = model->Extension<qzsim::ConfigService>();
}

void TransferFixture::TearDown()
{
    LinkFixture::TearDown();
    config = nullptr;
    SetDeviceWaitWindow(nullptr);
    SetProgressWindow(previousProgress);
    prompts.reset();
    ResetTransferState();
}

void TransferFixture::SwitchDevice(const qzsim::DeviceProfile& next)
{
    LinkFixture::TearDown();
    // config came from the model just taken down, so it is cleared here and fetched again once the
    // new device runs.
    config = nullptr;
    profile = next;
    // Each reading of the clock moves it on by step. With step 0 time stands still; a large step
    // lets a waiting loop time out after a few readings without real delay.
    SetTickSource([this] { return now.fetch_add(step.load()); });
    HidReconnectPauseMs = 20;
    StartDevice();
    config = model->Extension<qzsim::ConfigService>();
    ASSERT_TRUE(OpenLink());
}

void TransferFixture::ClearLog()
{
    model->Locked([](qzsim::DeviceModel& m) {
        m.receivedMessages().clear();
        return 0;
    });
}

// Runs the real identification and records what it sends, so expectations follow the device's own
// profile. The log is emptied before and after, so call it before the action under test;
// DeviceIdentified is put back for the same reason.
std::vector<std::string> TransferFixture::IdentityRequests()
{
    ClearLog();
    const int identified = DeviceIdentified;
    ErrorInfo e{};
    ReadDeviceIdentity(&e);
    DeviceIdentified = identified;
    auto log = Log();
    ClearLog();
    return log;
}

int32_t TransferFixture::Param(uint16_t id)
{
    // An id the device does not hold gives -12345678, so a failed comparison tells an absent
    // parameter from one holding 0.
    return model->Locked(
        [id](qzsim::DeviceModel& m) { return m.parameters().count(id) ? m.parameters()[id] : -12345678; });
}

void TransferFixture::SetParam(uint16_t id, int32_t value)
{
    model->Locked([=](qzsim::DeviceModel& m) {
        m.parameters()[id] = value;
        return 0;
    });
}

void TransferFixture::StoreFunction(uint16_t n, const std::array<uint8_t, 52>& packed,
                                    const std::vector<uint8_t>& extra)
{
    model->Locked([&](qzsim::DeviceModel&) {
        config->Store(n, packed, extra);
        return 0;
    });
}

namespace {
// Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same sequence
// everywhere. The low eight bits, which repeat soonest in such a generator, are dropped, leaving
// 24 bits.
uint32_t Next(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}
}  // namespace

// Fills all 52 bytes first and then overwrites the fields with a limited range. Each draw advances
// s, so adding or moving one changes every later value for the same seed.
std::array<uint8_t, 52> MakePackedFunction(uint32_t seed)
{
    uint32_t s = seed * 7919u + 17u;
    std::array<uint8_t, 52> p{};
    for (uint8_t& b : p) b = static_cast<uint8_t>(Next(s));
    for (int i = 0; i < 12; ++i) p[i] = static_cast<uint8_t>('A' + Next(s) % 26);
    if (seed % 3 == 0) p[6] = 0;  // a shorter name, with bytes behind its end
    p[12] = 0;
    p[13] = static_cast<uint8_t>(Next(s) % 8);     // mode
    p[14] = static_cast<uint8_t>(Next(s) % 5);     // return mode
    p[17] = static_cast<uint8_t>(Next(s) & 0x2D);  // flags without the cluster bit
    p[28] = static_cast<uint8_t>(Next(s) % 8);     // intensity code
    for (int k = 0; k < 4; ++k) p[37 + k] = static_cast<uint8_t>(Next(s) % 15);
    p[51] = static_cast<uint8_t>(Next(s) % 5);  // return mode on KO
    return p;
}

std::vector<std::pair<uint16_t, int32_t>> MakeHeaderParameters(uint32_t seed)
{
    uint32_t s = seed * 104729u + 3u;
    std::vector<std::pair<uint16_t, int32_t>> out;
    for (size_t k = 0; k < qzsim::ConfigService::SettingParameters().size(); ++k) {
        const auto& ids = qzsim::ConfigService::SettingParameters()[k];
        // Setting k lies at header offset 4 + 4 * k, after the variant or version word at the
        // start: k = 12 gives 52, k = 41 gives 168.
        const size_t offset = 4 + 4 * k;
        // The general range is -5000 to 14999; the lines below replace it for settings with
        // narrower limits.
        int32_t value = static_cast<int32_t>(Next(s) % 20000) - 5000;
        if (offset == 52 || offset == 132) value = static_cast<int32_t>(Next(s) % 2);
        if (offset == 56) value = static_cast<int32_t>(Next(s) % 8);
        if (offset == 60) value = static_cast<int32_t>(Next(s) % 5);
        if (offset >= 84 && offset <= 96) value = static_cast<int32_t>(Next(s) % 15);
        if (offset == 196 || offset == 200) value = static_cast<int32_t>(Next(s) % 64);
        if (offset == 80) value = static_cast<int32_t>(Next(s) % 8);  // an intensity code
        if (offset == 168) value = static_cast<int32_t>(1 + Next(s) % 5);
        if (offset == 172) value = static_cast<int32_t>(3 + Next(s) % 6);
        if (offset == 240) value = static_cast<int32_t>(Next(s) % 65536);  // 16 bits on the wire
        if (offset >= 248 && offset <= 264) value = static_cast<int32_t>(Next(s) % 65536);
        // For a whole value of 0x12345678 the first id gets 0x78 and the second 0x123456. A
        // setting without ids adds nothing to the list.
        if (ids.size() == 2) {
            // Split settings: a low byte and a high part of a whole 32-bit value.
            const uint32_t whole = Next(s) * 2654435761u;
            out.emplace_back(ids[0], static_cast<int32_t>(whole & 0xFF));
            out.emplace_back(ids[1], static_cast<int32_t>(whole >> 8));
        } else if (ids.size() == 1) {
            out.emplace_back(ids[0], value);
        }
    }
    return out;
}
