#pragma once
// The simulated device's diagnostics: its error buffer, the Profibus I/O block, the DeviceNet
// status block and the diagnostic recording in memory area 2.
//
// Error buffer. Request 0x2A with payload length 2: sub-command 0x18 and an index n. While n
// is below the entry count the answer carries payload 0x18, n, 0 and entry n (56 bytes at
// message bytes 7..62); past the last entry the device answers error 30 of its own section (3).
// Request 0x4A 02 18 00 clears the buffer (answer 0x18, 0). Adding an entry sets bit 8 of the
// module flags (status offset 38), which stays until the next read of the buffer. Entry layout:
// 0 number (i32), 4 time in ms (u64, bit 63 the power-on mark), 12 code byte, 13 source,
// 14 code word (u32), 18/22/26 three values in hundredths (i32), 30 flag bits (u16), 32 code
// extra (u16), 34 function (u16, 0xFFFF none), 36 eight data bytes, 44 twelve reserved bytes.
//
// Profibus I/O block (information block 7, 18 bytes): byte 0 format (bit 0 big endian), output
// words 1-3 at 1, 3, 5 and input words 1-3 at 7, 9, 11 in that byte order; input word 3 (the
// measured tool position) follows the current value of the status record, in hundredths.
//
// DeviceNet status block (information block 0x14, 58 bytes): state word (bit 0 24 V, bit 1
// valid, bit 2 receive activity, which toggles with every read while `receiving`), the
// configuration word (bit 0 fixed baud rate, bits 1-2 format, bits 3-6 produced protocol P,
// bits 7-10 consumed protocol C), MAC id, baud-rate index and the data of the protocol: the
// standard protocol (P 1) as the controls of a DeviceNet master would exchange them, the
// Okuma (2) and short protocols (0) in their byte layouts.
//
// Memory area 2 holds a diagnostic recording: 48,008 bytes, sample count at 2, four series of
// 4000 samples (i32 at 8, i16 at 16008, i16 at 24008, i32 at 32008) with known values.
#include <array>
#include <cstdint>
#include <vector>

#include "DeviceModel.h"

namespace qzsim {

using SimErrorEntry = std::array<uint8_t, 56>;

struct SimErrorEntryFields {
    int32_t number = 0;
    uint64_t timeMs = 0;
    bool powerOn = false;
    uint8_t codeByte = 0;
    uint8_t source = 0;
    uint32_t codeWord = 0;
    int32_t values[3] = {0, 0, 0};
    uint16_t flagBits = 0;
    uint16_t codeExtra = 0;
    uint16_t function = 0xFFFF;
    std::array<uint8_t, 8> data{};
};
SimErrorEntry MakeErrorEntry(const SimErrorEntryFields& f);
// Entry k of a generated buffer (number 100 + k, every `powerOnEvery`-th with the mark).
SimErrorEntryFields GeneratedErrorEntry(int k, int powerOnEvery);

// The recording with `samples` valid samples: series A 1000 * i - 2,000,000, B 3 * i,
// C -i, D i * i, with the extremes of each type at samples 3 and 4 (A, B: minimum, maximum)
// and -1 in C at sample 5.
std::vector<uint8_t> MakeDiagnosticRecording(uint16_t samples);

struct DeviceNetSettings {
    int produced = 1, consumed = 1;  // protocols P and C
    bool bigEndian = false;
    bool valid = true;
    bool supply24V = true;
    bool receiving = true;
    bool fixedBaudRate = true;
    uint8_t macId = 12, baudIndex = 1;
};

class DiagnosticService {
public:
    explicit DiagnosticService(DeviceModel& model);

    // With the model locked.
    std::vector<SimErrorEntry>& errorEntries() { return entries_; }
    void AddErrorEntry(const SimErrorEntry& entry);  // sets the new-entry flag
    void FillErrorBuffer(int count, int powerOnEvery);
    int errorBufferReads() const { return reads_; }
    int errorBufferClears() const { return clears_; }

    std::array<uint8_t, 18>& profibusBlock() { return profibus_; }
    void SetProfibusBigEndian(bool big);
    DeviceNetSettings& deviceNet() { return deviceNet_; }
    // The byte order of the DeviceNet data; the standard protocol's values are laid out anew.
    void SetDeviceNetBigEndian(bool big);
    // The DeviceNet block as the next read answers it (without the activity toggle).
    std::array<uint8_t, 58> DeviceNetBlock() const;
    std::array<uint8_t, 24>& deviceNetConsumed() { return dnConsumed_; }
    std::array<uint8_t, 24>& deviceNetProduced() { return dnProduced_; }

    void SetDiagnosticSamples(uint16_t samples);

private:
    void Blocks(DeviceModel& m, const SimMessage& r, Reply& reply);
    void Clear(DeviceModel& m, const SimMessage& r, Reply& reply);
    void StandardData();

    DeviceModel& model_;
    CommandHandler baseBlocks_, baseClear_;
    std::vector<SimErrorEntry> entries_;
    int reads_ = 0, clears_ = 0;
    std::array<uint8_t, 18> profibus_{};
    DeviceNetSettings deviceNet_;
    std::array<uint8_t, 24> dnConsumed_{}, dnProduced_{};
    bool activity_ = false;
};

}  // namespace qzsim
