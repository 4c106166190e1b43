/*
 * Builds the description of a simulated device from a profile name, and fills byte buffers with
 * repeatable content. A profile starts from the struct's defaults and its branch changes just the
 * fields that differ, so a changed default reaches each profile that leaves that field alone. The
 * fill shares no state with the profiles.
 */
#include "DeviceProfile.h"

namespace qzsim {

std::vector<std::string> ProfileNames()
{
    // Keep in step with the branches of MakeProfile: a name without a branch there comes back as
    // "standard" with known set to false.
    return {"standard", "small", "noupload", "fewmodes", "profinet", "old", "demo", "profibus", "devicenet"};
}

namespace {

// A PROFINET module whose block 30 reports version 2.1.0 build 17.
void AddProfinetModule(DeviceProfile& p)
{
    p.tpsModuleInfo.assign(50, 0);
    p.tpsModuleInfo[42] = 'V';
    p.tpsModuleInfo[43] = 2;
    p.tpsModuleInfo[44] = 1;
    p.tpsModuleInfo[45] = 0;
    p.tpsModuleInfo[46] = 17;
    p.tpsModuleInfo[47] = 0;
}

}  // namespace

DeviceProfile MakeProfile(const std::string& name, bool* known)
{
    DeviceProfile p;
    p.name = name;
    if (known) *known = true;
    // Empty because the defaults already are this profile; without the branch the name would count
    // as unknown.
    if (name == "standard") {
    } else if (name == "small") {
        p.deviceType = 0x11;
        p.familyText = "QZ Talvo9 compact";
    } else if (name == "noupload") {
        p.deviceType = 0x31;
        p.familyText = "QZ Talvo9 S";
    } else if (name == "fewmodes") {
        p.deviceType = 0x41;
        p.familyText = "QZ Talvo9 basic";
    } else if (name == "profinet") {
        p.deviceType = 0x24;
        p.productString = u"QZ-Talvo 9";
        AddProfinetModule(p);
    } else if (name == "profibus") {
        p.deviceType = 0x22;
        p.familyText = "QZ Talvo9 Profibus";
    } else if (name == "devicenet") {
        p.deviceType = 0x23;
        p.familyText = "QZ Talvo9 DeviceNet";
    } else if (name == "demo") {
        // The device of the demo program folder: its boot loader, firmware and logic are one
        // step older than the demo images.
        p.deviceType = 0x24;
        p.productString = u"QZ-Talvo 9";
        p.firmware = {1, 17, 6, 123, 9, 11, 2021};
        p.loader = {1, 5, 0, 0, 12, 3, 2019};
        p.logicMajor = 1;
        p.logicMinorTenths = 5;
        p.articleCode = 5300619;
        AddProfinetModule(p);
    } else if (name == "old") {
        p.firmware = {1, 14, 3, 0, 20, 1, 2009};
        p.loader = {1, 1, 0, 0, 5, 6, 2008};
        p.articleCode.reset();
        p.paramVersion.reset();
        p.hwCode.reset();
        p.deviceName.reset();
        p.identificationParams = false;
    } else {
        p.name = "standard";
        if (known) *known = false;
    }
    return p;
}

void FillSeeded(std::vector<uint8_t>& bytes, uint32_t seed, uint8_t step, uint8_t offset)
{
    if (seed == 0) {
        // The cast keeps the low 8 bits, so the pattern wraps: with step 7 and offset 3, index 36
        // gives 255 and index 37 gives 262, stored as 6.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * step + offset);
        return;
    }
    // The step enters the start state, so one seed starts differently for another step; the offset
    // plays no part here.
    uint32_t x = seed * 2654435761u + step;
    for (auto& b : bytes) {
        // xorshift32: cheap, and different seeds give different sequences
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
}

}  // namespace qzsim
