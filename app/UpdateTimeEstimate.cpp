#include "app/UpdateTimeEstimate.h"

#include "flash/FlashPayload.h"
#include "link/DeviceLink.h"
#include "link/ReplyLatency.h"

namespace qrd {

namespace {

constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kMsPerSecond = 1000;
// The long transfers run at the loader's fast rate.
constexpr uint32_t kTransferBaud = BaudForIndex(kDefaultFastBaudIndex);

// The figures below are what the full update of an older-code unit put on the line and
// asked of the unit, counted from its byte trace and measured against the realistic
// simulated unit without latency and behind a 16 ms adapter timer. "Replies" are those
// that wait for the adapter's next tick.

// Every reply: the unit's handling of the command and the host's hand-over of the bytes.
constexpr uint32_t kReplyTurnaroundUs = 200;
// The search, the hardware check, the conversion and the other short steps.
constexpr uint32_t kShortStepsMs = 8400;
constexpr uint64_t kShortStepsReplies = 300;

// Programming a flash page: four 64-byte blocks with their acknowledgements, the page
// checksum, the write, then 128 words read back.
constexpr uint64_t kProgramBytesPerPage = 672;
constexpr uint64_t kProgramRepliesPerPage = 138;
constexpr uint32_t kPageWriteMs = 5;  // the unit's page write, with the chip erase spread
// Verifying a flash page: 128 one-byte reads of a two-byte word.
constexpr uint64_t kVerifyBytesPerPage = 384;
constexpr uint64_t kVerifyRepliesPerPage = 128;
// A loader session's entry, speed change, exit and clock set.
constexpr uint32_t kLoaderSessionFixedMs = 2400;
// The main code's session also follows a new search for the unit.
constexpr uint32_t kSearchAgainFixedMs = 1100;

int Pages(FlashImageId id) { return ProgrammedWords(GetFlashImage(id)) / kFlashPageWords; }

UpdateStepCost ProgramCost(int pages, uint32_t fixedMs) {
    const auto n = static_cast<uint64_t>(pages);
    return {n * kProgramBytesPerPage, n * kProgramRepliesPerPage,
            static_cast<uint32_t>(n) * kPageWriteMs, fixedMs};
}

uint32_t StepMs(const UpdateStepCost& cost, uint32_t latencyMs) {
    const uint64_t lineMs = CReplyLatency::LineTimeMs(cost.wireBytes, kTransferBaud);
    const uint64_t replyUs = cost.replies * (kReplyTurnaroundUs + uint64_t{latencyMs} * 1000);
    return static_cast<uint32_t>(lineMs + replyUs / 1000 + cost.unitMs + cost.fixedMs);
}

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

std::array<UpdateStepCost, kUpdateStepCount> UpdateStepCosts() {
    const int mainPages = Pages(FlashImageId::Main);
    const auto verifyPages = static_cast<uint64_t>(mainPages);
    return {{
        // Two reads of the settings memory, a byte an exchange.
        {50000, 16400, 0, 2520},
        ProgramCost(Pages(FlashImageId::EeprogBt4), kLoaderSessionFixedMs),
        // The record read once, then the bytes the conversion changed (1,179 of an
        // older-code record), each written and read back; a byte's write outlasts some
        // timer periods, so fewer replies wait for a tick than are exchanged.
        {37400, 11000, 10000, 2350},
        // The packed content pages written and read back over the debug monitor; a page
        // read's four parts come in one tick (5,630 replies, 1,440 waits, measured at 16 ms).
        {269000, 1440, 10500, 41440},
        ProgramCost(mainPages, kLoaderSessionFixedMs + kSearchAgainFixedMs),
        // The written range read back once in a loader session of its own.
        {22350, 7170, 0, 2510},
        {verifyPages * kVerifyBytesPerPage, verifyPages * kVerifyRepliesPerPage, 0,
         kLoaderSessionFixedMs},
    }};
}

uint32_t EstimateStepMs(UpdateStep step, uint32_t latencyMs) {
    return StepMs(UpdateStepCosts()[static_cast<size_t>(step)], latencyMs);
}

uint32_t EstimateStepsAfterMs(UpdateStep step, uint32_t latencyMs) {
    const auto costs = UpdateStepCosts();
    uint32_t ms = 0;
    for (size_t i = static_cast<size_t>(step) + 1; i < costs.size(); ++i)
        ms += StepMs(costs[i], latencyMs);
    return ms;
}

UpdateStepCost ShortStepsCost() { return {0, kShortStepsReplies, 0, kShortStepsMs}; }

uint32_t EstimateUpdateSeconds(uint32_t latencyMs) {
    uint64_t ms = StepMs(ShortStepsCost(), latencyMs);
    for (const UpdateStepCost& cost : UpdateStepCosts()) ms += StepMs(cost, latencyMs);
    return static_cast<uint32_t>((ms + kMsPerSecond - 1) / kMsPerSecond);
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
