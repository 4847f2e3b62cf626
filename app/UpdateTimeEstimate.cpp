#include "app/UpdateTimeEstimate.h"

namespace qrd {

namespace {

constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kMsPerSecond = 1000;

const char* HowToLower(LowLatencyMode lowLatency) {
    switch (lowLatency) {
        case LowLatencyMode::NotOffered:
            return "set the adapter's latency timer to 1 ms in Device Manager (the port's "
                   "Properties, Port Settings, Advanced)";
        case LowLatencyMode::On:
            return "the driver is in low-latency mode already; lower the adapter's own "
                   "latency timer to 1 ms (its latency_timer under /sys/bus/usb-serial/devices)";
        case LowLatencyMode::Refused:
            break;
    }
    return "the driver refused the low-latency mode the installer asked for; enable it "
           "(setserial PORT low_latency) or lower the adapter's latency timer to 1 ms";
}

}  // namespace

uint32_t EstimateUpdateSeconds(uint32_t latencyMs) {
    const uint64_t latencySeconds =
        (uint64_t{kFullUpdateExchanges} * latencyMs + kMsPerSecond - 1) / kMsPerSecond;
    return kFullUpdateSecondsWithoutLatency + static_cast<uint32_t>(latencySeconds);
}

std::string DescribeDuration(uint32_t seconds) {
    if (seconds < kSecondsPerMinute) return "about " + std::to_string(seconds) + " s";
    const uint32_t minutes = (seconds + kSecondsPerMinute - 1) / kSecondsPerMinute;
    return "about " + std::to_string(minutes) + " min";
}

std::string DescribeUpdateTime(uint32_t latencyMs, LowLatencyMode lowLatency) {
    const std::string expected = DescribeDuration(EstimateUpdateSeconds(latencyMs));
    if (latencyMs <= kSlowLineMs) return "The update takes " + expected + ".";
    return "The serial adapter holds each reply back up to " + std::to_string(latencyMs) +
           " ms, so the update takes " + expected + " instead of " +
           DescribeDuration(EstimateUpdateSeconds(0)) + "; to shorten it, " +
           HowToLower(lowLatency) + ".";
}

}  // namespace qrd
