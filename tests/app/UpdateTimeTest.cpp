// The update's expected time against what a real update of the simulated unit put on the
// line and took, the time left a dialog shows, and the advice line on a slow adapter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/InstallSequence.h"
#include "app/TimeLeft.h"
#include "app/UpdateTimeEstimate.h"
#include "link/DeviceLink.h"
#include "link/ReplyLatency.h"
#include "testkit/ForwardingPort.h"
#include "testkit/VirtualClock.h"
#include "tests/app/SequenceRecorder.h"
#include "tests/common/InProcessSim.h"

namespace qrdtest {
namespace {

using qrd::LowLatencyMode;
using qrd::UpdateStep;

// What a real update put on the line, step by step: the bytes each way and the exchanges
// (a write answered by the unit), counted at the port.
struct LineCount {
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t exchanges = 0;
};

class CLineCounter {
public:
    // Counts from here on go to the step (nullopt: to the short steps).
    void StartStep(std::optional<UpdateStep> step) { m_step = step; }
    void OnWrite(size_t bytes) {
        if (bytes == 0) return;
        Current().sent += bytes;
        m_awaitingReply = true;
    }
    void OnRead(size_t bytes) {
        if (bytes == 0) return;
        Current().received += bytes;
        if (m_awaitingReply) ++Current().exchanges;
        m_awaitingReply = false;
    }
    const LineCount& Step(UpdateStep step) const { return m_steps[static_cast<size_t>(step)]; }
    const LineCount& ShortSteps() const { return m_short; }

private:
    LineCount& Current() { return m_step ? m_steps[static_cast<size_t>(*m_step)] : m_short; }

    std::optional<UpdateStep> m_step;
    std::array<LineCount, qrd::kUpdateStepCount> m_steps{};
    LineCount m_short;
    bool m_awaitingReply = false;
};

class CCountingPort : public qrdtest::CForwardingPort {
public:
    CCountingPort(std::unique_ptr<qrd::ISerialPort> inner, CLineCounter& counter)
        : CForwardingPort(std::move(inner)), m_counter(counter) {}
    bool Read(std::span<uint8_t> buffer, size_t& received) override {
        const bool ok = CForwardingPort::Read(buffer, received);
        m_counter.OnRead(received);
        return ok;
    }
    bool Write(std::span<const uint8_t> data, size_t& written) override {
        const bool ok = CForwardingPort::Write(data, written);
        m_counter.OnWrite(written);
        return ok;
    }

private:
    CLineCounter& m_counter;
};

class CCountingPorts : public qrd::IPortProvider {
public:
    CCountingPorts(qrd::IPortProvider& inner, CLineCounter& counter)
        : m_inner(inner), m_counter(counter) {}
    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override {
        auto port = m_inner.Open(comName, error);
        if (!port) return nullptr;
        return std::make_unique<CCountingPort>(std::move(port), m_counter);
    }

private:
    qrd::IPortProvider& m_inner;
    CLineCounter& m_counter;
};

// Each long step's counts run from its announcement to the next one's (the short steps
// between them included); what comes before the first and after the last counts apart.
class CStepCountingView : public CSequenceRecorder {
public:
    explicit CStepCountingView(CLineCounter& counter) : m_counter(counter) {}
    void StartLongStep(UpdateStep step, std::optional<uint32_t> periodMs, bool checkOnly) override {
        m_counter.StartStep(step);
        CSequenceRecorder::StartLongStep(step, periodMs, checkOnly);
    }
    void Finish(const std::string& status, const std::string& serial) override {
        m_counter.StartStep(std::nullopt);
        CSequenceRecorder::Finish(status, serial);
    }

private:
    CLineCounter& m_counter;
};

// One press on a simulated unit, counted at its port.
struct CountedPress {
    std::string status;
    std::vector<std::pair<UpdateStep, bool>> steps;
};

class CCountedUnit {
public:
    explicit CCountedUnit(const qrdsim::SimOptions& options)
        : m_sim(options),
          m_folder(std::filesystem::path(::testing::TempDir()) /
                   ("qrd-time-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(m_folder);
    }
    ~CCountedUnit() { std::filesystem::remove_all(m_folder); }

    // Presses Install Upgrade Now once with a new installer; the counts of that press.
    CountedPress Press(CLineCounter& counter) {
        CCountingPorts ports(m_sim.Ports(), counter);
        CStepCountingView view(counter);
        qrd::CDeviceLink link(ports, m_sim.Clock());
        qrd::CInstallSequence sequence(link, view);
        sequence.SetNotes(&view);
        sequence.SetBackupFolder(m_folder);
        sequence.OnInstallUpgradeNow();
        return {sequence.Status(), view.longSteps};
    }
    CVirtualClock& Clock() { return m_sim.Clock(); }

private:
    CInProcessSim m_sim;
    std::filesystem::path m_folder;
};

// A full update of an older-code unit, then the press that finds it up to date (the only
// one that checks the flash on its own), on the realistic simulated unit.
struct CountedUpdate {
    LineCount update;  // every step of the full update, short steps included
    std::array<LineCount, qrd::kUpdateStepCount> steps;
    std::vector<std::pair<UpdateStep, bool>> announced;  // both presses
    uint64_t updateUs = 0;
};

CountedUpdate CountUpdate(uint32_t latencyMs) {
    qrdsim::SimOptions options;
    options.realistic = true;
    options.adapterLatencyMs = latencyMs;
    CCountedUnit unit(options);
    CountedUpdate counted;
    CLineCounter update;
    const uint64_t startUs = unit.Clock().NowUs();
    const CountedPress first = unit.Press(update);
    counted.updateUs = unit.Clock().NowUs() - startUs;
    EXPECT_EQ(first.status, qrd::kStatusComplete);
    CLineCounter check;
    const CountedPress second = unit.Press(check);
    EXPECT_EQ(second.status, qrd::kStatusUpToDate);

    counted.update = update.ShortSteps();
    for (size_t i = 0; i < qrd::kUpdateStepCount; ++i) {
        const auto step = static_cast<UpdateStep>(i);
        counted.steps[i] = step == UpdateStep::VerifyFlash ? check.Step(step) : update.Step(step);
        if (step == UpdateStep::VerifyFlash) continue;
        counted.update.sent += counted.steps[i].sent;
        counted.update.received += counted.steps[i].received;
        counted.update.exchanges += counted.steps[i].exchanges;
    }
    counted.announced = first.steps;
    counted.announced.insert(counted.announced.end(), second.steps.begin(), second.steps.end());
    return counted;
}

const CountedUpdate& CountedAt(uint32_t latencyMs) {
    static std::map<uint32_t, CountedUpdate> runs;
    auto it = runs.find(latencyMs);
    if (it == runs.end()) it = runs.emplace(latencyMs, CountUpdate(latencyMs)).first;
    return it->second;
}

// How far the estimate's figures may lie from what was counted or timed.
constexpr double kCountTolerance = 0.15;
constexpr double kTimeTolerance = 0.20;

TEST(UpdateTimeWire, EachStepPutsOnTheLineWhatItsEstimateCounts) {
    const CountedUpdate& run = CountedAt(0);
    // Every step ran, so that each count below is of a step.
    using Step = UpdateStep;
    const std::vector<std::pair<Step, bool>> announced = {
        {Step::ReadSettings, false},  {Step::ProgramEeLoader, false}, {Step::WriteSettings, false},
        {Step::ProgramEeprom, false}, {Step::ProgramFlash, false},    {Step::CheckSettings, false},
        {Step::ProgramEeprom, true},  {Step::VerifyFlash, true}};
    ASSERT_EQ(run.announced, announced);

    const auto costs = qrd::UpdateStepCosts();
    for (size_t i = 0; i < qrd::kUpdateStepCount; ++i) {
        const LineCount& counted = run.steps[i];
        const qrd::UpdateStepCost& cost = costs[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": sent " + std::to_string(counted.sent) +
                     ", received " + std::to_string(counted.received) + ", exchanges " +
                     std::to_string(counted.exchanges));
        // The line carries at least the longer direction and at most both one after the other.
        const auto longer = static_cast<double>(std::max(counted.sent, counted.received));
        const auto both = static_cast<double>(counted.sent + counted.received);
        EXPECT_GE(static_cast<double>(cost.wireBytes), longer * (1 - kCountTolerance));
        EXPECT_LE(static_cast<double>(cost.wireBytes), both * (1 + kCountTolerance));
        EXPECT_NEAR(static_cast<double>(cost.exchanges), static_cast<double>(counted.exchanges),
                    static_cast<double>(counted.exchanges) * kCountTolerance);
        // No step is quicker than its longer direction on the wire at the transfer rate.
        const uint32_t wireMs = qrd::CReplyLatency::LineTimeMs(
            static_cast<size_t>(longer), qrd::BaudForIndex(qrd::kDefaultFastBaudIndex));
        EXPECT_GE(qrd::EstimateStepMs(static_cast<UpdateStep>(i), 0), wireMs);
    }
    // The update's exchanges in all, the search and the short steps included.
    uint64_t exchanges = qrd::ShortStepsCost().exchanges;
    for (size_t i = 0; i < qrd::kUpdateStepsRun; ++i) exchanges += costs[i].exchanges;
    EXPECT_NEAR(static_cast<double>(exchanges), static_cast<double>(run.update.exchanges),
                static_cast<double>(run.update.exchanges) * kCountTolerance);
}

// The whole update takes about what it takes the simulated unit, with and without the
// adapter holding the replies back.
TEST(UpdateTimeWire, WholeUpdateTakesAboutWhatTheUnitTakes) {
    for (const uint32_t latency : {0u, 4u, 16u}) {
        const CountedUpdate& run = CountedAt(latency);
        const double tookS = static_cast<double>(run.updateUs) / 1e6;
        EXPECT_NEAR(qrd::EstimateUpdateSeconds(latency), tookS, tookS * kTimeTolerance)
            << "behind a " << latency << " ms adapter";
    }
}

// More latency, more time: the whole and every step (the waits never shrink).
TEST(UpdateTime, MoreLatencyTakesLonger) {
    const uint32_t latencies[] = {0, 1, 2, 4, 8, 16, 32};
    for (size_t l = 1; l < std::size(latencies); ++l) {
        const uint32_t less = latencies[l - 1];
        const uint32_t more = latencies[l];
        EXPECT_GT(qrd::EstimateUpdateSeconds(more), qrd::EstimateUpdateSeconds(less)) << more;
        for (size_t i = 0; i < qrd::kUpdateStepCount; ++i) {
            const auto step = static_cast<UpdateStep>(i);
            EXPECT_GE(qrd::EstimateStepMs(step, more), qrd::EstimateStepMs(step, less))
                << "step " << i << " at " << more << " ms";
        }
    }
    // The steps after the first, and the first, are the update's steps.
    uint32_t stepsMs = 0;
    for (size_t i = 0; i < qrd::kUpdateStepsRun; ++i)
        stepsMs += qrd::EstimateStepMs(static_cast<UpdateStep>(i), 4);
    EXPECT_EQ(qrd::EstimateStepsAfterMs(UpdateStep::ReadSettings, 4) +
                  qrd::EstimateStepMs(UpdateStep::ReadSettings, 4),
              stepsMs);
    EXPECT_EQ(qrd::EstimateStepsAfterMs(UpdateStep::CheckSettings, 4), 0u);
    EXPECT_GT(qrd::EstimateUpdateSeconds(4) * 1000, stepsMs);
}

TEST(UpdateTime, DurationsRoundUpToWholeMinutes) {
    const std::pair<uint32_t, const char*> cases[] = {{0, "about 0 s"},     {59, "about 59 s"},
                                                      {60, "about 1 min"},  {61, "about 2 min"},
                                                      {120, "about 2 min"}, {361, "about 7 min"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(qrd::DescribeDuration(seconds), text);
    // 11,520 bytes of 10 bits at 115,200 bit/s: one second on the wire.
    EXPECT_EQ(qrd::CReplyLatency::LineTimeMs(11520, 115200), 1000u);
    EXPECT_EQ(qrd::CReplyLatency::LineTimeMs(11521, 115200), 1001u);  // rounded up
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
    constexpr uint32_t kStart = kVirtualClockStartMs;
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
    constexpr uint32_t kStart = kVirtualClockStartMs;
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
    constexpr uint32_t kStart = kVirtualClockStartMs;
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
