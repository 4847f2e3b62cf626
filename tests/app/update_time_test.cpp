// The update's expected time and the advice line on a slow adapter.
#include <gtest/gtest.h>

#include <string>

#include "app/UpdateTimeEstimate.h"

namespace qrdtest {
namespace {

using qrd::LowLatencyMode;

// With no latency the estimate is the fixed constant. Each exchange adds one latency, with the
// total rounded up to whole seconds. If kFullUpdateExchanges were 1,500, then 16 ms gives (24,000
// + 999) / 1000 = 24 s more.
TEST(UpdateTime, GrowsByOneLatencyPerExchange) {
    EXPECT_EQ(qrd::EstimateUpdateSeconds(0), qrd::kFullUpdateSecondsWithoutLatency);
    EXPECT_EQ(qrd::EstimateUpdateSeconds(16) - qrd::EstimateUpdateSeconds(0),
              (qrd::kFullUpdateExchanges * 16 + 999) / 1000);
    // Under 60 s the duration is given in seconds. From 60 s it is given in minutes rounded up, so
    // 361 s is 6.02 min, shown as 7.
    EXPECT_EQ(qrd::DescribeDuration(59), "about 59 s");
    EXPECT_EQ(qrd::DescribeDuration(60), "about 1 min");
    EXPECT_EQ(qrd::DescribeDuration(361), "about 7 min");
}

struct AdviceCase {
    const char* name;
    uint32_t latencyMs;
    LowLatencyMode mode;
    // With mustSay left null, the line must be exactly the plain sentence with no advice.
    const char* mustSay;  // nullptr: no advice at all
};
void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

class UpdateTimeAdvice : public ::testing::TestWithParam<AdviceCase> {};

// Every line must be a single line that names the estimated duration. An advising line must also
// name the latency in ms and the case's own text.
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

// At 0 and 4 ms no mode gives advice. At 8 and 16 ms the advice depends on the mode.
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
