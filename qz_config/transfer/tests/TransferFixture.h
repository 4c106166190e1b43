#pragma once
// A simulated device with its configuration side, the link opened on it, scripted prompts,
// the staged language texts and a recorded progress window.
#include <memory>
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "StagedTexts.h"
#include "config/ConfigService.h"
#include "testsupport/ScriptedPrompts.h"
#include "transfer/LinkAccess.h"
#include "transfer/ProgressWindow.h"
#include "transfer/Transfer.h"

class RecordingProgress : public ProgressWindow {
public:
    std::vector<std::u16string> captions;
    std::vector<int> positions;
    int shows = 0, hides = 0;
    bool visible = false;
    int activeWhileShown = -1;  // LongOperationActive seen at the last Show
    void SetCaption(const std::u16string& c) override { captions.push_back(c); }
    void Show() override
    {
        ++shows;
        visible = true;
        activeWhileShown = LongOperationActive;
    }
    void SetPosition(int p) override { positions.push_back(p); }
    void Hide() override
    {
        ++hides;
        visible = false;
    }
};

class TransferFixture : public LinkFixture {
protected:
    qzsim::DeviceProfile profile = qzsim::MakeProfile("standard");
    qzsim::ConfigService* config = nullptr;  // the device's configuration side
    std::unique_ptr<ScriptedPrompts> prompts;
    RecordingProgress progress;
    ProgressWindow* previousProgress = nullptr;
    std::vector<std::u16string> waitTexts;

    qzsim::DeviceProfile Profile() override { return profile; }
    void SetUp() override;
    void TearDown() override;

    // Serves another device in place of the current one and opens the link on it.
    void SwitchDevice(const qzsim::DeviceProfile& next);
    // Requests the device received since the last ClearLog, in wire order.
    std::vector<std::string> Log() { return qzsim::WireLog(*model); }
    void ClearLog();
    // What ReadDeviceIdentity sends to this device.
    std::vector<std::string> IdentityRequests();

    // Device state, read with the model locked.
    int32_t Param(uint16_t id);
    void SetParam(uint16_t id, int32_t value);
    void StoreFunction(uint16_t n, const std::array<uint8_t, 52>& packed, const std::vector<uint8_t>& extra = {});
};

// Every module-level value of the configuration and its transfer to its start-up state.
void ResetTransferState();

// A valid packed function record from a seed: fields within their ranges, a valid intensity
// code, the reserved byte 0.
std::array<uint8_t, 52> MakePackedFunction(uint32_t seed);

// Every header parameter id with a value from a seed that passes the range checks, as the
// device holds it (the variant has no parameter).
std::vector<std::pair<uint16_t, int32_t>> MakeHeaderParameters(uint32_t seed);
