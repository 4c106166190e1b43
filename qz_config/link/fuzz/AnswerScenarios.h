#pragma once
// The readers of the device's answers, each run from a fresh program state against an answer
// source, with the checks that what they took in is consistent. The fuzz target "answers" runs
// them on scripts; the seed maker runs them against the simulated device and keeps its answers.
#include <cstdint>

#include "link/fuzz/ScriptedDevice.h"

namespace fuzzdevice {

enum class Scenario : uint8_t {
    Status,       // the main loop's ticks: status answers, acknowledges, periodic block reads
    Identity,     // identity, family, versions and their compatibility
    Upload,       // the whole configuration: function answers and header parameters
    ErrorBuffer,  // the error buffer and the texts of its grid
    Blocks,       // parameters, information blocks, memory, setup geometry
    ScannerSets,  // the scanner list from the device's parameter sets
    Count,
};

// The first byte of an input: the scenario (selector % Count) and its options (selector / Count,
// so 0 to 42).
constexpr uint8_t Selector(Scenario scenario, uint8_t options = 0)
{
    return uint8_t(uint8_t(scenario) + options * uint8_t(Scenario::Count));
}

// Runs the scenario that `selector` chooses with `source` behind the link; std::abort() when a
// reader leaves an inconsistent state.
void RunScenario(uint8_t selector, AnswerSource& source);

// Silent prompts, a fresh link and configuration, no language texts (lookups fail quietly).
void ResetProgramState();

}  // namespace fuzzdevice
