#pragma once
// The main loop's link as a whole, driven through long runs of what can happen to it: the user's
// step presses and releases, Go Pos, KO reset and Stop (each replacing the queue), a device that
// falls silent and answers late, that loses or refuses a request, that leaves the bus, comes back
// or is replaced by another device, that restarts into its boot loader, and writes that fail.
// Every event is followed by one tick of the main loop against a scripted bus, and after every
// tick the link's rules are checked:
//   - a device that is gone (off the bus, or silent) shows offline within the ticks a silent
//     device gets after its last answer or the last request it took;
//   - a step that reached a device is followed by a stop to that device before any other motion
//     command reaches it, and once the user has let go and the device answers again, it stands;
//   - nothing queued before the link went down is sent after it;
//   - while the device shows offline, no motion command goes out.
// The suite runs it with fixed seeds; scripts/fuzz.sh mainloop runs it on fuzz input.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace linkseq {

// Where a run's choices come from.
class Choices {
public:
    virtual ~Choices() = default;
    // A number below `bound` (at least 1).
    virtual uint32_t Below(uint32_t bound) = 0;
    // Whether the choices have run out (the run then ends).
    virtual bool Ended() const = 0;
};

// A seeded generator that never runs out (the run's length bounds it).
class SeededChoices final : public Choices {
public:
    explicit SeededChoices(uint32_t seed) : random_(seed) {}
    uint32_t Below(uint32_t bound) override { return uint32_t(random_() % bound); }
    bool Ended() const override { return false; }

private:
    std::mt19937 random_;
};

// The bytes of a fuzz input, one a choice.
class ByteChoices final : public Choices {
public:
    ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Below(uint32_t bound) override { return pos_ < size_ ? data_[pos_++] % bound : 0; }
    bool Ended() const override { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Runs at most `events` events from `choices`, each followed by a tick, then brings every device
// back and lets it answer. Returns "" when every rule held, else the first rule broken with the
// events that led to it.
std::string RunLinkSequence(Choices& choices, int events);

}  // namespace linkseq
