#pragma once
// The fieldbus settings of the configuration header as the settings dialog shows them: the
// PROFIBUS option word and the DeviceNet option word with its baud rate.
#include <cstdint>

// PROFIBUS option word: bit 0 format, bit 1 signed values, bits 2-3 value scale, bits 4-7 bank
// shifting, bits 8-11 protocol, bits 12-15 user data.
struct TProfibusOptions {
    int32_t Format = 0;          // 0 little endian, 1 big endian
    int32_t NegativeValues = 0;  // 0 unsigned, 1 signed
    int32_t ValueRange = 0;      // 0 "123.45", 1 "1234.5 Basic", 2 "1234.5 Extended"
    int32_t BankShifting = 0;    // list index
    int32_t Protocol = 0;        // 0 standard, 1 process monitoring
    int32_t UserData = 0;        // 0 inactive, 1 teach position
};

// A list or group without a selection (-1) keeps the bits `previous` held in that field, so the
// other fields of the word stay intact and nothing is invented.
int32_t ComposeProfibusWord(const TProfibusOptions& options, int32_t previous);
TProfibusOptions DecomposeProfibusWord(int32_t word);

// DeviceNet option word: bit 0 fixed baud rate, bits 1-2 format, the protocol at bits 3, 7 and 11.
struct TDeviceNetOptions {
    int32_t Format = 0;     // 0 little endian, 1 big endian, 2 and 3 reserved
    int32_t Protocol = 0;   // 0 short, 1 long, 2 and 3 reserved
    int32_t BaudIndex = 0;  // 0 auto-detect, 1 125 kBaud, 2 250 kBaud, 3 500 kBaud
};

// The word (+196) and the baud-rate index (+204).
void ComposeDeviceNetWords(const TDeviceNetOptions& options, int32_t* word, int32_t* baudRate);
TDeviceNetOptions DecomposeDeviceNetWords(int32_t word, int32_t baudRate);

// Preposition intensity: device code <-> radio index (1->0, 2->1, 0->2, 9->3); any other value
// passes unchanged both ways.
int32_t PrepositionCodeToIndex(int32_t code);
int32_t PrepositionIndexToCode(int32_t index);
