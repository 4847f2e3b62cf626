// How long the full update will take on this line, and, when the line's reply latency
// costs much of it, one line of advice on lowering it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SerialPort.h"

namespace qrd {

// Above this measured reply latency the line costs enough time to be worth a word.
inline constexpr uint32_t kSlowLineMs = 4;

// The full update of a unit with older code, measured by bench_update against the
// realistic simulated unit (171 s bound, 200 s wall, 169,449 exchanges): its
// time on a line that adds no latency (bytes on the wire, the unit's work and the fixed
// pauses) and its exchanges, each of which waits for one reply; behind an adapter a
// reply that follows its command at once waits up to one timer period for the next tick.
inline constexpr uint32_t kFullUpdateSecondsWithoutLatency = 180;
inline constexpr uint32_t kFullUpdateExchanges = 170000;

// Seconds the full update takes when each reply is held back up to latencyMs.
uint32_t EstimateUpdateSeconds(uint32_t latencyMs);

// "about 6 min" (whole minutes rounded up; under a minute in seconds).
std::string DescribeDuration(uint32_t seconds);

// The line the console shows before the long transfers: the expected time, and above
// kSlowLineMs why it is long and how to shorten it (Windows: the adapter's latency
// timer; Linux: low-latency mode, which the port asked for, with the driver's answer).
std::string DescribeUpdateTime(uint32_t latencyMs, LowLatencyMode lowLatency);

}  // namespace qrd
