#pragma once
// The main loop's link as a whole, driven through long runs of what can happen to it, with the
// link's own port, transactions and identity read running against a scripted bus in modelled
// time (link/fuzz/ScriptedBus.h): the user's step presses and releases, Go Pos, KO reset and Stop
// (each replacing the queue) and a window reading from the device; devices that answer at once
// or slowly but in time, that fall silent and answer late, lose or refuse a request (a stop
// too), leave the bus, come back or are replaced by another device, restart into their boot
// loader, whose identity reads fail, and whose writes or reads fail once or keep failing. The
// device's answers reach the program through one input slot, where a newer report replaces one
// not yet fetched (a late answer may land right behind the one the loop waits for). Every event is followed by one tick of the main loop, and after every tick
// the link's rules are checked:
//   - the program shows offline at the tenth tick without an answer from the device (a tick
//     that sends a queued command and so does not poll adds one);
//   - a step that reached a device is followed by a stop to that device before any other motion
//     command reaches it; once the user has let go and the device answers in its application,
//     it stands, whatever became of its identity read; the owed stop goes out again only after
//     another step went out or when its acknowledge did not come;
//   - nothing queued before the link went down is sent after it, and no command the user queued
//     goes out twice; the user's commands move on while the device answers in time;
//   - while the device shows offline or runs its boot loader, no motion command goes out; a device
//     that has just answered from its boot loader is not asked who it is, its application back
//     from it is;
//   - a device that answers in time stays online, and the link comes back online once the
//     device answers;
//   - a transaction never takes an answer that is not its own, and one to a device that answers
//     in time succeeds;
//   - no tick, and no settling before a transaction, blocks longer than the loop itself waits
//     for an answer; the settling waits neither for a device that is gone nor for a status answer
//     that the input slot has lost to a newer report.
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

// What a run takes in. A rule that the link's code does not keep yet can be left out.
struct Options {
    // The program shows offline at the tenth tick after the device's last answer, whatever it
    // sent meanwhile. Off: each request that reaches the device starts the ten ticks anew.
    bool countFromLastAnswer = false;
    // A returning stepping device gets its stop also when the program could not read its
    // identity (a read refused or answered with another type, or the whole read in its boot
    // loader), unless the program knows it for another device; identity reads fail now and then.
    // Off: only a device whose identity the program read gets its stop, and reads fail only where
    // the device cannot answer them.
    bool stopWhateverTheIdentityRead = true;
    // Nothing but its request ties an answer to it: a late answer to a transaction that gave up
    // still arrives (a later transaction must not take it for its own), and a late answer that
    // leaves the main loop one answer behind must not make a window's read fail. Off: late
    // answers to transactions that gave up are lost on the way, and a window's read need not
    // succeed while the input slot holds an answer that the loop no longer waits for.
    bool answersTiedToRequests = false;
    // No tick and no settling before a transaction blocks longer than the loop's own bound, and
    // what a settling leaves behind when it gives up is checked with the rest. Off: a window's
    // read starts only while the answer the loop waits for (if any) is on its way.
    bool tickBound = true;
};

// Runs at most `events` events from `choices`, each followed by a tick, then brings every device
// back and lets it answer. Returns "" when every rule held, else the first rule broken with the
// events that led to it.
std::string RunLinkSequence(Choices& choices, int events, const Options& options = Options());

}  // namespace linkseq
