// The update's expected time, step by step, the time left a dialog shows, and the
// advice line on a slow adapter.
#include <gtest/gtest.h>

#include <string>

#include "app/TimeLeft.h"
#include "app/UpdateTimeEstimate.h"
#include "flash/FlashPayload.h"
#include "flash/FlashReadBack.h"

namespace qrdtest {
namespace {

using qrd::LowLatencyMode;
using qrd::UpdateStep;

uint64_t TotalWaits() {
    uint64_t waits = qrd::ShortStepsCost().waits;
    const auto costs = qrd::UpdateStepCosts();
    for (size_t i = 0; i < qrd::kUpdateStepsRun; ++i) waits += costs[i].waits;
    return waits;
}

TEST(UpdateTime, EachWaitTakesOnePeriodMore) {
    // Rounding to whole milliseconds per step and to seconds in all.
    const uint64_t added = TotalWaits() * 16 / 1000;
    const uint32_t grown = qrd::EstimateUpdateSeconds(16) - qrd::EstimateUpdateSeconds(0);
    EXPECT_GE(grown + 1, added);
    EXPECT_LE(grown, added + 2);
    EXPECT_EQ(qrd::EstimateStepMs(UpdateStep::VerifyFlash, 4) -
                  qrd::EstimateStepMs(UpdateStep::VerifyFlash, 0),
              qrd::UpdateStepCosts()[static_cast<size_t>(UpdateStep::VerifyFlash)].waits * 4);
    EXPECT_EQ(qrd::DescribeDuration(59), "about 59 s");
    EXPECT_EQ(qrd::DescribeDuration(60), "about 1 min");
    EXPECT_EQ(qrd::DescribeDuration(361), "about 7 min");
}

TEST(UpdateTime, FlashStepsFollowTheCarriedImages) {
    const auto costs = qrd::UpdateStepCosts();
    const auto mainWords =
        static_cast<uint64_t>(qrd::ProgrammedWords(qrd::GetFlashImage(qrd::FlashImageId::Main)));
    const auto& verify = costs[static_cast<size_t>(UpdateStep::VerifyFlash)];
    // One read of the main code: the words' two bytes each come back in windows of the
    // largest size (their reads go out meanwhile).
    EXPECT_EQ(verify.exchanges, mainWords / qrd::kLargestReadWindow);
    EXPECT_EQ(verify.wireBytes, 2 * mainWords);
    // Programming a page and reading it back costs more than reading it, and the main
    // code has more pages than the EEPROM programmer.
    const auto& program = costs[static_cast<size_t>(UpdateStep::ProgramFlash)];
    const auto& loader = costs[static_cast<size_t>(UpdateStep::ProgramEeLoader)];
    EXPECT_GT(program.waits, verify.waits);
    EXPECT_GT(program.wireBytes, verify.wireBytes);
    EXPECT_GT(program.wireBytes, loader.wireBytes);
}

TEST(UpdateTime, StepsAndShortStepsMakeTheWhole) {
    uint32_t stepsMs = 0;
    // The update's steps: the flash check of an up-to-date unit is not one of them.
    for (size_t i = 0; i < qrd::kUpdateStepsRun; ++i)
        stepsMs += qrd::EstimateStepMs(static_cast<UpdateStep>(i), 1);
    EXPECT_EQ(qrd::EstimateStepsAfterMs(UpdateStep::ReadSettings, 1) +
                  qrd::EstimateStepMs(UpdateStep::ReadSettings, 1),
              stepsMs);
    EXPECT_EQ(qrd::EstimateStepsAfterMs(UpdateStep::VerifyFlash, 1), 0u);
    const uint32_t whole = qrd::EstimateUpdateSeconds(1);
    EXPECT_GT(whole * 1000, stepsMs);
    EXPECT_LT(whole * 1000, stepsMs + 10000);  // the search and the short steps
    // The full update of an older-code unit, its main code read once, its record read twice
    // by the write session and again by the end check, took 165 s against the realistic
    // simulated unit without latency, 357 s behind a 4 ms adapter timer and 1016 to 1122 s
    // behind 16 ms (quiet machine, then beside a build).
    EXPECT_NEAR(qrd::EstimateUpdateSeconds(0), 165, 17);
    EXPECT_NEAR(qrd::EstimateUpdateSeconds(4), 357, 36);
    EXPECT_NEAR(qrd::EstimateUpdateSeconds(16), 1070, 107);
}

struct TimeLeftCase {
    const char* name;
    UpdateStep step;
    bool checkOnly;
    int ranges;  // bar runs set so far in the step
    int pos;     // of 0..100 in the last run
    uint32_t elapsedMs;
    // Expected ms left: the step's share by estimate or pace, and the steps after it.
    double stepShare;  // of the step's estimate; < 0: by pace (elapsed x left / done)
    bool allAfter;     // false: only the flash check follows (checkOnly EEPROM)
};
void PrintTo(const TimeLeftCase& c, std::ostream* os) { *os << c.name; }

class TimeLeft : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeft, RemainingStepAndTheStepsAfterIt) {
    const TimeLeftCase& c = GetParam();
    constexpr uint32_t kLatency = 4;
    constexpr uint32_t kStart = 1000;
    qrd::CTimeLeft left;
    EXPECT_FALSE(left.SecondsLeft(kStart).has_value());
    left.StartStep(c.step, kLatency, c.checkOnly, kStart);
    for (int r = 0; r < c.ranges; ++r) left.SetRange(0, 100);
    if (c.ranges > 0) left.SetPos(c.pos);

    const double stepMs = qrd::EstimateStepMs(c.step, kLatency);
    const double afterMs = c.allAfter ? qrd::EstimateStepsAfterMs(c.step, kLatency)
                                      : qrd::EstimateStepMs(UpdateStep::VerifyFlash, kLatency);
    double expectedMs = afterMs;
    if (c.stepShare >= 0) {
        expectedMs += stepMs * c.stepShare;
    } else {
        const double runs = c.step == UpdateStep::ReadSettings ? 2 : 1;  // the cases' steps
        const double done = (c.ranges - 1 + c.pos / 100.0) / runs;
        expectedMs += c.elapsedMs * (1 - done) / done;
    }
    const auto seconds = left.SecondsLeft(kStart + c.elapsedMs);
    ASSERT_TRUE(seconds.has_value());
    EXPECT_NEAR(*seconds, expectedMs / 1000, 1.0);
    EXPECT_EQ(left.Describe(kStart + c.elapsedMs), qrd::DescribeDuration(*seconds) + " left");
    left.Stop();
    EXPECT_EQ(left.Describe(kStart + c.elapsedMs), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLeft,
    ::testing::Values(
        TimeLeftCase{"StepJustStarted", UpdateStep::ProgramEeprom, false, 0, 0, 0, 1.0, true},
        TimeLeftCase{"EarlyProgressByEstimate", UpdateStep::ProgramFlash, false, 1, 50, 1000, 0.5,
                     true},
        TimeLeftCase{"LaterByTheStepsOwnPace", UpdateStep::ProgramFlash, false, 1, 25, 60000, -1,
                     true},
        TimeLeftCase{"SecondReadOfTheSettings", UpdateStep::ReadSettings, false, 2, 0, 2000, 0.5,
                     true},
        TimeLeftCase{"UpToDateUnitOnlyChecksAfterTheEeprom", UpdateStep::ProgramEeprom, true, 1, 0,
                     0, 1.0, false},
        TimeLeftCase{"LastStepAlmostDone", UpdateStep::VerifyFlash, false, 1, 99, 30000, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The step was announced with the search's few samples; once the line is measured, the
// step's estimate and those after it follow the new latency, and its progress stays.
TEST(TimeLeftRecount, LineMeasuredDuringAStepKeepsItsProgress) {
    constexpr uint32_t kStart = 1000;
    constexpr uint32_t kMeasured = 16;
    auto secondsAt = [](double stepShare, UpdateStep step, double afterMs) {
        return (qrd::EstimateStepMs(step, kMeasured) * stepShare + afterMs) / 1000;
    };

    qrd::CTimeLeft left;
    left.StartStep(UpdateStep::ReadSettings, 0, false, kStart);
    left.SetRange(0, 100);
    left.SetPos(20);  // a tenth of both reads
    const uint32_t before = *left.SecondsLeft(kStart + 500);
    left.SetLatency(kMeasured);
    const double after = qrd::EstimateStepsAfterMs(UpdateStep::ReadSettings, kMeasured);
    EXPECT_NEAR(*left.SecondsLeft(kStart + 500), secondsAt(0.9, UpdateStep::ReadSettings, after),
                1.0);
    EXPECT_GT(*left.SecondsLeft(kStart + 500), 2 * before);
    left.SetRange(0, 100);  // the second read: half of the step done
    EXPECT_NEAR(*left.SecondsLeft(kStart + 600), secondsAt(0.5, UpdateStep::ReadSettings, after),
                1.0);

    // An up-to-date unit's EEPROM is followed by the flash check only, also after a recount.
    left.StartStep(UpdateStep::ProgramEeprom, 0, true, kStart);
    left.SetLatency(kMeasured);
    EXPECT_NEAR(*left.SecondsLeft(kStart),
                secondsAt(1.0, UpdateStep::ProgramEeprom,
                          qrd::EstimateStepMs(UpdateStep::VerifyFlash, kMeasured)),
                1.0);
}

struct AdviceCase {
    const char* name;
    uint32_t latencyMs;
    LowLatencyMode mode;
    const char* mustSay;  // nullptr: no advice at all
};
void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

class UpdateTimeAdvice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(UpdateTimeAdvice, OneLineAdvisingOnlyAboveFourMs) {
    const AdviceCase& c = GetParam();
    const std::string line = qrd::DescribeUpdateTime(c.latencyMs, c.mode);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find(qrd::DescribeDuration(qrd::EstimateUpdateSeconds(c.latencyMs))),
              std::string::npos)
        << line;
    if (!c.mustSay) {
        EXPECT_EQ(line, "The update takes " +
                            qrd::DescribeDuration(qrd::EstimateUpdateSeconds(c.latencyMs)) + ".");
    } else {
        EXPECT_NE(line.find(std::to_string(c.latencyMs) + " ms"), std::string::npos) << line;
        EXPECT_NE(line.find(c.mustSay), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateTimeAdvice,
    ::testing::Values(AdviceCase{"BuiltInPort", 0, LowLatencyMode::NotOffered, nullptr},
                      AdviceCase{"FourMsStaysQuiet", 4, LowLatencyMode::Refused, nullptr},
                      AdviceCase{"WindowsAdapter", 16, LowLatencyMode::NotOffered,
                                 "Device Manager (the port's Properties, Port Settings, Advanced)"},
                      AdviceCase{"LinuxDriverRefused", 8, LowLatencyMode::Refused,
                                 "the driver refused the low-latency mode"},
                      AdviceCase{"LinuxLowLatencyOn", 16, LowLatencyMode::On,
                                 "low-latency mode already"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrdtest

namespace qrdtest {
namespace {

// Nothing is told before the line is measured; a bar that starts over within the step (a
// write session reads the record, then writes it) is the step's second run, not a step
// barely begun: its pace would tell many times the time left.
TEST(TimeLeftRuns, UnmeasuredUntilToldAndABarStartingOverIsTheNextRun) {
    constexpr uint32_t kStart = 1000;
    qrd::CTimeLeft left;
    left.StartStep(UpdateStep::WriteSettings, std::nullopt, false, kStart);
    left.SetRange(0, 100);
    EXPECT_FALSE(left.SecondsLeft(kStart).has_value());
    EXPECT_EQ(left.Describe(kStart), "");
    left.SetLatency(0);
    ASSERT_TRUE(left.SecondsLeft(kStart).has_value());

    left.SetPos(100);  // the record read
    left.SetPos(0);    // the writes begin
    left.SetPos(10);
    const double afterMs = qrd::EstimateStepsAfterMs(UpdateStep::WriteSettings, 0);
    const double done = (1 + 0.1) / 2;
    EXPECT_NEAR(*left.SecondsLeft(kStart + 12000), (12000 * (1 - done) / done + afterMs) / 1000,
                1.0);
}

}  // namespace
}  // namespace qrdtest
