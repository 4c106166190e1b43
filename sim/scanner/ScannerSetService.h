#pragma once
// The scanner parameter sets of the simulated device: 128 standard sets (set 0 the head the
// device detected by itself) and two user sets (0x80, 0x81), 224 bytes each, moved in four
// blocks of 56 bytes.
//
// 0x29 [set][block] reads a block: answer [set][block][56 bytes]; a set the device lacks or an
// empty user set answers with the no-data bit (bit 6) and zero bytes. 0x09 [0x80+k][block][56]
// stores a block of a user set; 0x49 [0x80+k] empties a user set. A set above 129, a block
// above 3, a standard set as target of a store or clear, or a wrong payload length gets an
// error answer.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DeviceModel.h"

namespace qzsim {

constexpr size_t kScannerSetSize = 224;
constexpr size_t kScannerBlockSize = 56;
using ScannerSetBytes = std::array<uint8_t, kScannerSetSize>;

// The names the device carries by default: set 0 (the detected head), then sets 1 to 9.
const std::vector<std::string>& DefaultScannerSetNames();

// A set with `name` (at most 15 characters kept) and values made from the name.
ScannerSetBytes MakeScannerSet(const std::string& name);

class ScannerSetService {
public:
    explicit ScannerSetService(DeviceModel& model);

    // Set number (0..127, 128 and 129 the user sets) -> content; a set not held is missing
    // (a standard set) or empty (a user set). Read and change with the model locked.
    std::map<int, ScannerSetBytes>& sets() { return sets_; }
    // Replaces the standard sets by `names`: set n gets names[n].
    void SetStandardNames(const std::vector<std::string>& names);

private:
    void Read(const SimMessage& request, Reply& reply);
    void Store(const SimMessage& request, Reply& reply);
    void Clear(const SimMessage& request, Reply& reply);

    std::map<int, ScannerSetBytes> sets_;
};

}  // namespace qzsim
