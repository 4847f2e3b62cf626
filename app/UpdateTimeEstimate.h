// How long the full update will take on this line, step by step, and, when the line's
// reply latency costs much of it, one line of advice on lowering it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/SerialPort.h"

namespace qrd {

// Above this measured reply latency the line costs enough time to be worth a word.
inline constexpr uint32_t kSlowLineMs = 4;

// The long steps of the full update of a unit with older code, in the order they run (the
// settings check inside the main code's session, before its read-back); the flash check
// last runs only for a unit found up to date.
enum class UpdateStep {
    ReadSettings,
    ProgramEeLoader,
    WriteSettings,
    ProgramEeprom,
    ProgramFlash,
    CheckSettings,
    VerifyFlash,
};
inline constexpr size_t kUpdateStepCount = static_cast<size_t>(UpdateStep::VerifyFlash) + 1;

// What the time told needs to know of a step besides its cost.
struct UpdateStepInfo {
    UpdateStep step;
    // Times its progress bar runs from start to end (a read then writes: twice).
    int barRuns;
};
// One row a step, in the enum's order (checked below): a new step gets its row here and
// its cost in the estimate, or the build fails.
inline constexpr std::array<UpdateStepInfo, kUpdateStepCount> kUpdateSteps = {{
    {UpdateStep::ReadSettings, 2},  // the record read twice
    {UpdateStep::ProgramEeLoader, 1},
    {UpdateStep::WriteSettings, 2},  // the record read, then the bytes written
    {UpdateStep::ProgramEeprom, 1},
    {UpdateStep::ProgramFlash, 1},
    {UpdateStep::CheckSettings, 2},  // the record read, then the bytes written again
    {UpdateStep::VerifyFlash, 1},
}};
constexpr bool StepsInOrder() {
    for (size_t i = 0; i < kUpdateSteps.size(); ++i)
        if (static_cast<size_t>(kUpdateSteps[i].step) != i) return false;
    return true;
}
static_assert(StepsInOrder(), "kUpdateSteps holds one row a step, in the enum's order");

inline constexpr const UpdateStepInfo& InfoOf(UpdateStep step) {
    return kUpdateSteps[static_cast<size_t>(step)];
}

// The steps a press runs, in order: the full update, or the check of a unit up to date.
inline constexpr std::array kFullUpdateSteps = {
    UpdateStep::ReadSettings,  UpdateStep::ProgramEeLoader, UpdateStep::WriteSettings,
    UpdateStep::ProgramEeprom, UpdateStep::ProgramFlash,    UpdateStep::CheckSettings,
};
inline constexpr std::array kUpToDateSteps = {UpdateStep::ProgramEeprom, UpdateStep::VerifyFlash};
// The full update's steps are the enum's first ones.
inline constexpr size_t kUpdateStepsRun = kFullUpdateSteps.size();
static_assert(static_cast<size_t>(kFullUpdateSteps.back()) + 1 == kUpdateStepsRun);

// What one step puts on the line and asks of the unit.
struct UpdateStepCost {
    uint64_t wireBytes;  // 10 bits each at the transfer rate (bytes sent while others
                         // come back, as the later reads of a window, not counted)
    uint64_t exchanges;  // each waits for the unit's handling and the host's hand-over
    uint64_t waits;      // periods of the adapter's timer the step waits for in all
    uint32_t unitMs;     // the unit's own work: page writes, erases, settings bytes, EEPROM
    uint32_t fixedMs;    // the installer's fixed pauses and the drains' empty reads
};

// Each step's cost, with the flash steps counted from the carried images' pages.
std::array<UpdateStepCost, kUpdateStepCount> UpdateStepCosts();
// The search, the hardware check, the conversion and the other short steps together.
UpdateStepCost ShortStepsCost();

// Milliseconds a step takes when the adapter's timer runs at latencyMs.
uint32_t EstimateStepMs(UpdateStep step, uint32_t latencyMs);
// The same for the steps after this one: the rest of the full update, or (upToDate) of
// the up-to-date unit's check.
uint32_t EstimateStepsAfterMs(UpdateStep step, uint32_t latencyMs, bool upToDate = false);
// Seconds the whole update takes (search and short steps included).
uint32_t EstimateUpdateSeconds(uint32_t latencyMs);

// "about 6 min" (whole minutes rounded up; under a minute in seconds).
std::string DescribeDuration(uint32_t seconds);

// The line the console shows before the long transfers: the expected time, and above
// kSlowLineMs why it is long and how to shorten it (Windows: the adapter's latency
// timer; Linux: low-latency mode, which the port asked for, with the driver's answer).
std::string DescribeUpdateTime(uint32_t latencyMs, LowLatencyMode lowLatency);

}  // namespace qrd
