#pragma once
// What one simulated QZ Talvo9 is: its family, program versions, identity and the
// parameters it knows. Chosen per run.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qzsim {

struct SimVersion {
    uint8_t major = 0, minor = 0, patch = 0;
    uint16_t build = 0;
    uint8_t day = 1, month = 1;
    uint16_t year = 2012;
};

struct DeviceProfile {
    std::string name = "standard";
    std::u16string productString = u"QZ Talvo 9";
    uint16_t inputReportLength = 65;  // report-id byte included, as the interface announces it
    uint16_t outputReportLength = 65;

    uint32_t deviceType = 0x21;  // device parameter 28: high nibble family, low nibble fieldbus
    SimVersion firmware{1, 15, 13, 7, 13, 5, 2012};
    SimVersion loader{1, 3, 2, 0, 2, 3, 2011};
    uint8_t logicMajor = 2, logicMinorTenths = 5;
    std::optional<uint32_t> articleCode = 5300627;      // nullopt: block 2 answer too short to carry it
    std::optional<uint32_t> paramVersion = 0x32333443;  // device parameter 66; nullopt: unknown
    std::optional<uint16_t> hwCode = 0x0102;            // block 15; nullopt: refused
    std::optional<std::string> deviceName = std::string("QZ9-Station");  // block 19 (16 bytes max)
    std::string familyText = "QZ Talvo9 standard";                       // block 0 from block byte 17
    std::string stationName = "qz9-station";                             // block 31 (PROFINET station name)
    bool identificationParams = true;                                    // parameters 75 to 78 known
    uint32_t controlUnitArticle = 5300619, controlUnitId = 1234567089;
    uint32_t scannerArticle = 5300700, scannerId = 3654321001u;
    std::vector<uint8_t> tpsModuleInfo;  // block 30 (50 bytes); empty: refused
    // Chooses the content of memory area 3 and of the flash configuration, so that two devices
    // differ (0: the fixed pattern).
    uint32_t memorySeed = 0;

    // Further parameters with their 4-byte values (the device's configuration settings).
    std::map<uint16_t, int32_t> parameters;
    // Parameters the device refuses even if listed above.
    std::vector<uint16_t> refusedParameters;
};

// The built-in profiles: "standard" (family 0x20), "small" (0x10), "noupload" (0x30),
// "fewmodes" (0x40), "profinet" (0x24 with a PROFINET module), "old" (firmware 1.14.3,
// no parameter 66, no identification parameters, short block 2, no block 15/19), "demo" (0x24
// with a PROFINET module, firmware 1.17.06 build 123, boot loader 1.05.00, logic 1.5),
// "profibus" (0x22, a Profibus interface), "devicenet" (0x23, a DeviceNet interface).
DeviceProfile MakeProfile(const std::string& name, bool* known = nullptr);

// Fills a device's memory or flash configuration: the fixed pattern i * step + offset for seed
// 0, else a sequence that the seed chooses (the same seed, the same bytes).
void FillSeeded(std::vector<uint8_t>& bytes, uint32_t seed, uint8_t step, uint8_t offset);
std::vector<std::string> ProfileNames();

}  // namespace qzsim
