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
inline constexpr size_t kUpdateStepCount = 7;
// The steps of the full update: all but the up-to-date unit's flash check.
inline constexpr size_t kUpdateStepsRun = static_cast<size_t>(UpdateStep::VerifyFlash);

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
// The same for the steps after this one (the rest of the full update).
uint32_t EstimateStepsAfterMs(UpdateStep step, uint32_t latencyMs);
// Seconds the whole update takes (search and short steps included).
uint32_t EstimateUpdateSeconds(uint32_t latencyMs);

// "about 6 min" (whole minutes rounded up; under a minute in seconds).
std::string DescribeDuration(uint32_t seconds);

// The line the console shows before the long transfers: the expected time, and above
// kSlowLineMs why it is long and how to shorten it (Windows: the adapter's latency
// timer; Linux: low-latency mode, which the port asked for, with the driver's answer).
std::string DescribeUpdateTime(uint32_t latencyMs, LowLatencyMode lowLatency);

}  // namespace qrd
