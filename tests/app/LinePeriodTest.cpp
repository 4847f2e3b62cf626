#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/LinePeriod.h"

namespace {

struct Offer {
    size_t samples;
    uint32_t periodMs;
};

struct LinePeriodCase {
    const char* name;
    std::vector<Offer> offers;
    std::optional<uint32_t> told;  // after the last offer
    size_t toldAt;                 // index of the offer that told it
};

class LinePeriodCases : public ::testing::TestWithParam<LinePeriodCase> {};

TEST_P(LinePeriodCases, TellsTheLeastReadingOnceEnoughWindowsAreIn) {
    qrd::CLinePeriod period;
    period.Start(100);  // the search's and the loader entry's samples come before
    std::optional<uint32_t> told;
    size_t toldAt = 0;
    for (size_t i = 0; i < GetParam().offers.size(); ++i) {
        const auto result =
            period.Offer(GetParam().offers[i].samples, GetParam().offers[i].periodMs);
        if (result) {
            EXPECT_FALSE(told) << "told twice";
            told = result;
            toldAt = i;
        }
    }
    EXPECT_EQ(told, GetParam().told);
    if (GetParam().told) EXPECT_EQ(toldAt, GetParam().toldAt);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, LinePeriodCases,
    ::testing::Values(
        LinePeriodCase{"SteadyLine", {{132, 16}, {148, 16}, {164, 16}, {180, 16}}, 16, 3},
        // A build beside the update delayed the first window's replies past the period.
        LinePeriodCase{"LoadedFirstWindow", {{132, 32}, {148, 16}, {164, 16}, {180, 16}}, 16, 3},
        LinePeriodCase{"LoadedLastWindow", {{140, 4}, {160, 4}, {180, 4}, {200, 8}}, 4, 3},
        // Offers before the transfer has run long enough, or within one window of the last
        // reading, read nothing.
        LinePeriodCase{
            "TooEarly",
            {{120, 32}, {131, 32}, {132, 16}, {140, 32}, {148, 16}, {164, 16}, {180, 16}},
            16,
            6},
        LinePeriodCase{"NotYetAllReadings", {{132, 16}, {148, 16}, {164, 16}}, std::nullopt, 0},
        // The progress bar moves in steps of many replies: one reading a step.
        LinePeriodCase{"BigSteps", {{400, 8}, {600, 8}, {800, 16}, {1000, 8}}, 8, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinePeriod, StartingAgainForgetsTheReadings) {
    qrd::CLinePeriod period;
    period.Start(0);
    for (size_t samples : {32u, 48u, 64u}) EXPECT_FALSE(period.Offer(samples, 4));
    period.Start(64);
    for (size_t samples : {96u, 112u, 128u}) EXPECT_FALSE(period.Offer(samples, 16));
    EXPECT_EQ(period.Offer(144, 16), 16u);
}

}  // namespace
