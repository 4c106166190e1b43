/*
 * Keeps a sparse image of a 32-bit memory in a map of 4096-byte pages. Writing, reading and
 * erasing walk their range page by page and split it where it crosses a page border. A page
 * missing from the map stands for 0xFF throughout, so reading creates none and erasing a whole
 * page just drops it. The byte counter grows with each write, even over the same address, and
 * erasing a range leaves it as it is.
 */
#include "MemorySpace.h"

#include <algorithm>
#include <cstring>

namespace qzsim {

void MemorySpace::Write(uint32_t address, const uint8_t* data, size_t length)
{
    bytesWritten_ += length;
    while (length > 0) {
        uint32_t page = address / kPageSize;
        uint32_t inPage = address % kPageSize;
        // Stops at the page border: 16 bytes at 0x0FF8 go as 8 into page 0 and 8 into page 1.
        size_t n = std::min<size_t>(length, kPageSize - inPage);
        auto& p = pages_[page];
        if (!p) {
            p = std::make_unique<Page>();
            p->fill(0xFF);
        }
        std::memcpy(p->data() + inPage, data, n);
        data += n;
        length -= n;
        address += static_cast<uint32_t>(n);
    }
}

void MemorySpace::Read(uint32_t address, uint8_t* data, size_t length) const
{
    while (length > 0) {
        uint32_t page = address / kPageSize;
        uint32_t inPage = address % kPageSize;
        size_t n = std::min<size_t>(length, kPageSize - inPage);
        auto it = pages_.find(page);
        if (it == pages_.end())
            std::memset(data, 0xFF, n);
        else
            std::memcpy(data, it->second->data() + inPage, n);
        data += n;
        length -= n;
        address += static_cast<uint32_t>(n);
    }
}

std::vector<uint8_t> MemorySpace::Read(uint32_t address, size_t length) const
{
    std::vector<uint8_t> out(length);
    Read(address, out.data(), length);
    return out;
}

uint8_t MemorySpace::At(uint32_t address) const
{
    uint8_t b;
    Read(address, &b, 1);
    return b;
}

void MemorySpace::Erase()
{
    pages_.clear();
    bytesWritten_ = 0;
}

void MemorySpace::Erase(uint32_t address, uint64_t length)
{
    // Limits the range to the top of the address space: 0x2000 bytes from 0xFFFFF000 shrink to
    // 0x1000. Otherwise the 32-bit address would wrap to 0 and the loop would erase there.
    length = std::min<uint64_t>(length, (uint64_t(1) << 32) - address);
    while (length > 0) {
        const uint32_t page = address / kPageSize;
        const uint32_t inPage = address % kPageSize;
        const uint64_t n = std::min<uint64_t>(length, kPageSize - inPage);
        auto it = pages_.find(page);
        if (it != pages_.end()) {
            if (n == kPageSize)
                pages_.erase(it);
            else
                std::memset(it->second->data() + inPage, 0xFF, size_t(n));
        }
        length -= n;
        address += static_cast<uint32_t>(n);
    }
}

}  // namespace qzsim
