// Report lengths and top-level usage from a HID report descriptor.
#include "HidPlatform.h"

#include <map>
#include <vector>

namespace qzplatform {

// Walks the items once, keeping the global state, the pending usages and a bit total per report
// id, and turns the totals into lengths at the end. A false from inside the loop therefore leaves
// the lengths at 0, although the usage may already be set.
bool ParseHidReportDescriptor(const uint8_t* data, size_t size, HidDescriptorSummary& summary)
{
    summary = HidDescriptorSummary{};
    struct Globals {
        uint32_t usagePage = 0;
        uint32_t reportSize = 0;
        uint32_t reportCount = 0;
        uint32_t reportId = 0;
    };
    Globals g;
    // Push and Pop items save and restore the whole global state, report id included.
    std::vector<Globals> stack;
    std::vector<uint32_t> usages;  // local usages since the last main item
    // Totals are kept per report id, because the longest single report counts, not their sum. Id 0
    // collects fields that come before any report id item.
    std::map<uint32_t, uint64_t> inBits, outBits, featBits;
    int depth = 0;
    bool haveTopLevel = false;

    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = data[i++];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (i + 2 > size) return false;
            const size_t len = data[i];
            i += 2;
            // Written as a subtraction because i never exceeds size here, so nothing can wrap.
            if (len > size - i) return false;
            i += len;
            continue;
        }
        // The two low bits encode the data size, and code 3 means four bytes, not three.
        static constexpr size_t kSizes[4] = {0, 1, 2, 4};
        const size_t len = kSizes[prefix & 3];
        if (len > size - i) return false;
        uint32_t value = 0;
        for (size_t k = 0; k < len; ++k) value |= uint32_t(data[i + k]) << (8 * k);
        i += len;
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;

        if (type == 0) {  // main
            // Widened first: the product of two 32-bit values fits in 64 bits but could overflow
            // 32.
            const uint64_t bits = uint64_t(g.reportSize) * g.reportCount;
            switch (tag) {
            case 0x8: inBits[g.reportId] += bits; break;
            case 0x9: outBits[g.reportId] += bits; break;
            case 0xB: featBits[g.reportId] += bits; break;
            case 0xA:  // collection
                if (depth == 0 && !haveTopLevel) {
                    haveTopLevel = true;
                    uint32_t u = usages.empty() ? 0 : usages.front();
                    // A four-byte usage carries its own page in the upper half: 0xFF000001 gives
                    // page 0xFF00 and usage 1. A shorter one takes the current global page.
                    if (u > 0xFFFF) {
                        summary.usagePage = uint16_t(u >> 16);
                        summary.usage = uint16_t(u & 0xFFFF);
                    } else {
                        summary.usagePage = uint16_t(g.usagePage);
                        summary.usage = uint16_t(u);
                    }
                }
                ++depth;
                break;
            case 0xC:
                if (depth == 0) return false;
                --depth;
                break;
            default: break;
            }
            // Local items apply only up to the next main item, so usages must not carry over into
            // a later collection.
            usages.clear();
        } else if (type == 1) {  // global
            switch (tag) {
            case 0x0: g.usagePage = value; break;
            case 0x7: g.reportSize = value; break;
            case 0x8: g.reportId = value; break;
            case 0x9: g.reportCount = value; break;
            case 0xA: stack.push_back(g); break;
            case 0xB:
                if (stack.empty()) return false;
                g = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        } else if (type == 2) {  // local
            if (tag == 0x0) usages.push_back(len == 4 ? value : value & 0xFFFF);
        }
    }
    auto longest = [](const std::map<uint32_t, uint64_t>& m) -> uint16_t {
        uint64_t best = 0;
        // Bits are rounded up to whole bytes: 64 fields of 8 bits make 512 bits, 64 bytes, and a
        // length of 65 with the id byte.
        for (const auto& [id, bits] : m) best = std::max(best, (bits + 7) / 8);
        // Without data bits there is no such report, so the length is 0 and not 1.
        if (best == 0) return 0;
        return uint16_t(std::min<uint64_t>(best + 1, 0xFFFF));
    };
    summary.inputReportLength = longest(inBits);
    summary.outputReportLength = longest(outBits);
    summary.featureReportLength = longest(featBits);
    // A collection still open at the end makes the descriptor malformed.
    return depth == 0;
}

}  // namespace qzplatform
