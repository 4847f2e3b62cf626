#include "app/UpdateTimeEstimate.h"

#include <algorithm>
#include <span>

#include "flash/FlashPayload.h"
#include "flash/FlashReadBack.h"
#include "link/ReplyLatency.h"
#include "unit/UnitTypes.h"

namespace qrd {

namespace {

constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kMsPerSecond = 1000;
// The long transfers run at the loader's fast rate.
constexpr uint32_t kTransferBaud = BaudForIndex(kDefaultFastBaudIndex);

// The figures below are what the full update of an older-code unit put on the line and
// asked of the unit, counted from its byte trace and measured against the realistic
// simulated unit without latency and behind 4 and 16 ms adapter timers. A step's waits
// are the timer periods its time grows by per millisecond of period: an exchange shorter
// than the period waits out the rest of it, one longer (a window of reads) only part.

// Every exchange: the unit's handling of the command and the host's hand-over each way.
constexpr uint32_t kExchangeUs = 400;
// The search, the hardware check, the conversion and the other short steps.
constexpr uint32_t kShortStepsMs = 8680;
constexpr uint64_t kShortStepsExchanges = 300;
constexpr uint64_t kShortStepsWaits = 10;

// Writing a flash page: eight 34-byte blocks, the page address and the write with their
// acknowledgements; the page write with the chip erase spread over the pages.
constexpr uint64_t kWriteBytesPerPage = 288;
constexpr uint64_t kWriteExchangesPerPage = 10;
constexpr double kWriteWaitsPerPage = 8.0;
constexpr uint32_t kPageWriteMs = 5;
// Reading a page back: its words in windows of the largest size, whose reads go out while
// their replies come back; a window outlasts most of a timer period.
constexpr uint64_t kReadBytesPerPage = 2 * kFlashPageWords;
constexpr uint64_t kReadExchangesPerPage = kFlashPageWords / kLargestReadWindow;
constexpr double kReadWaitsPerPage = 0.6;
// A loader session's entry, speed change, exit and clock set, with the timer periods their
// exchanges wait for; the main code's session ends in the step of the settings check.
constexpr uint32_t kLoaderSessionFixedMs = 3100;
constexpr uint32_t kSessionEndFixedMs = 2100;
constexpr uint32_t kVerifySessionFixedMs = 3270;
constexpr uint64_t kSessionWaits = 20;
// The settings end check in the main code's session: the written range read until two
// reads of each byte agree (an address and a byte an exchange); its short exchanges meet
// the timer about once each (14,400 periods behind 16 ms), later under load.
constexpr uint64_t kCheckBytes = 43000;
constexpr uint64_t kCheckExchanges = 14340;
constexpr uint64_t kCheckWaits = 14500;

int Pages(FlashImageId id) { return ProgrammedWords(GetFlashImage(id)) / kFlashPageWords; }

uint64_t Waits(double perPage, int pages) {
    return static_cast<uint64_t>(perPage * pages + 0.5) + kSessionWaits;
}

// Pages written, then (readBack) read back once before the code-valid marker.
UpdateStepCost ProgramCost(int pages, bool readBack, uint32_t fixedMs) {
    const auto n = static_cast<uint64_t>(pages);
    const uint64_t r = readBack ? 1 : 0;
    return {n * (kWriteBytesPerPage + r * kReadBytesPerPage),
            n * (kWriteExchangesPerPage + r * kReadExchangesPerPage),
            Waits(kWriteWaitsPerPage + static_cast<double>(r) * kReadWaitsPerPage, pages),
            static_cast<uint32_t>(n) * kPageWriteMs, fixedMs};
}

// The settings end check, then the main code's pages read back and its session's end.
UpdateStepCost CheckCost(int pages) {
    const auto n = static_cast<uint64_t>(pages);
    return {kCheckBytes + n * kReadBytesPerPage, kCheckExchanges + n * kReadExchangesPerPage,
            kCheckWaits + Waits(kReadWaitsPerPage, pages), 0, kSessionEndFixedMs};
}

// An up-to-date unit's check: its main code read once in a session of its own.
UpdateStepCost VerifyCost(int pages) {
    const auto n = static_cast<uint64_t>(pages);
    return {n * kReadBytesPerPage, n * kReadExchangesPerPage, Waits(kReadWaitsPerPage, pages), 0,
            kVerifySessionFixedMs};
}

uint32_t StepMs(const UpdateStepCost& cost, uint32_t latencyMs) {
    const uint64_t lineMs = CReplyLatency::LineTimeMs(cost.wireBytes, kTransferBaud);
    const uint64_t exchangeMs = cost.exchanges * kExchangeUs / 1000;
    const uint64_t waitMs = cost.waits * latencyMs;
    return static_cast<uint32_t>(lineMs + exchangeMs + waitMs + cost.unitMs + cost.fixedMs);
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

namespace {

// A step's cost; the switch names every step, so a new one without its cost fails the build.
UpdateStepCost CostOf(UpdateStep step) {
    const int mainPages = Pages(FlashImageId::Main);
    switch (step) {
        case UpdateStep::ReadSettings:
            // Two reads of the settings memory, an address and a byte an exchange.
            return {50000, 16400, 15540, 0, 3290};
        case UpdateStep::ProgramEeLoader:
            return ProgramCost(Pages(FlashImageId::EeprogBt4), true, kLoaderSessionFixedMs);
        case UpdateStep::WriteSettings:
            // The record read twice (two agreeing reads tell whose it is), then the bytes the
            // conversion changed (1,179 of an older-code record), each written and read back;
            // a byte's write outlasts some timer periods.
            return {58900, 19070, 18500, 10000, 2480};
        case UpdateStep::ProgramEeprom:
            // The packed content pages written and read back over the debug monitor, six
            // exchanges a page (a read, four quarter writes, the read-back); a page read's
            // four parts come in one tick.
            return {269000, 2830, 1800, 10500, 42470};
        case UpdateStep::ProgramFlash:
            // The main code's pages; the settings check, then their read-back, follow.
            return ProgramCost(mainPages, false, kLoaderSessionFixedMs - kSessionEndFixedMs);
        case UpdateStep::CheckSettings:
            return CheckCost(mainPages);
        case UpdateStep::VerifyFlash:
            // Only an up-to-date unit's check: the update reads the main code once, above.
            return VerifyCost(mainPages);
    }
    return {};
}

uint32_t StepsMs(std::span<const UpdateStep> steps, uint32_t latencyMs) {
    uint32_t ms = 0;
    for (UpdateStep step : steps) ms += StepMs(CostOf(step), latencyMs);
    return ms;
}

}  // namespace

std::array<UpdateStepCost, kUpdateStepCount> UpdateStepCosts() {
    std::array<UpdateStepCost, kUpdateStepCount> costs{};
    for (const UpdateStepInfo& info : kUpdateSteps)
        costs[static_cast<size_t>(info.step)] = CostOf(info.step);
    return costs;
}

uint32_t EstimateStepMs(UpdateStep step, uint32_t latencyMs) {
    return StepMs(CostOf(step), latencyMs);
}

uint32_t EstimateStepsAfterMs(UpdateStep step, uint32_t latencyMs, bool upToDate) {
    const std::span<const UpdateStep> steps =
        upToDate ? std::span<const UpdateStep>(kUpToDateSteps) : kFullUpdateSteps;
    const auto it = std::find(steps.begin(), steps.end(), step);
    if (it == steps.end()) return 0;
    return StepsMs(steps.subspan(static_cast<size_t>(it - steps.begin()) + 1), latencyMs);
}

UpdateStepCost ShortStepsCost() {
    return {0, kShortStepsExchanges, kShortStepsWaits, 0, kShortStepsMs};
}

uint32_t EstimateUpdateSeconds(uint32_t latencyMs) {
    const uint64_t ms =
        StepMs(ShortStepsCost(), latencyMs) + uint64_t{StepsMs(kFullUpdateSteps, latencyMs)};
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
