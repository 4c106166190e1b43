// A 32-bit address space of the device: erased bytes read 0xFF; pages are made on first write.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qzsim {

class MemorySpace {
public:
    static constexpr uint32_t kPageSize = 4096;

    void Write(uint32_t address, const uint8_t* data, size_t length);
    void Read(uint32_t address, uint8_t* data, size_t length) const;
    std::vector<uint8_t> Read(uint32_t address, size_t length) const;
    uint8_t At(uint32_t address) const;
    void Erase();
    // Erases length bytes from address on: they read 0xFF again (wholly erased pages are dropped).
    void Erase(uint32_t address, uint64_t length);
    // Number of bytes ever written (for tests that check what was sent).
    uint64_t BytesWritten() const { return bytesWritten_; }

private:
    using Page = std::array<uint8_t, kPageSize>;
    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
    uint64_t bytesWritten_ = 0;
};

}  // namespace qzsim
