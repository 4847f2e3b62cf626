// Repairs of speaker sizes, subwoofer crossover and input assignments.
#include <gtest/gtest.h>

#include "settings/SettingsDefaults.h"
#include "settings/SettingsRepair.h"

namespace qrdtest {
namespace {

using qrd::CSettingsModel;

// Inputs start at 11 to 15 by i % 5, and then input 1 is set to 10. After repair, input 0 goes
// from 11 to 4 and input 4 from 15 to 7. Input 1 keeps 10, and inputs 3, 8 and 9 keep 14, 14 and
// 15, as the table lists.
TEST(SettingsRepair, InputAssignmentsOfElevenOrMoreReturnToTheInputsDefault) {
    CSettingsModel m;
    qrd::ApplyMainDefaults(m);
    for (int i = 0; i < qrd::kInputCount; ++i) qrd::SetInputAssignment(m, i, 11 + i % 5);
    m.input_config[0] |= 0x03;  // bits 3-0 stay
    qrd::SetInputAssignment(m, 1, 10);
    qrd::RepairInputAssignments(m);
    const int expected[] = {4, 10, 6, 11 + 3, 7, 8, 9, 10, 11 + 3, 11 + 4};
    for (int i = 0; i < qrd::kInputCount; ++i)
        EXPECT_EQ(qrd::InputAssignment(m, i), expected[i]) << i;
    // The low four bits must read 0x07: the 0x03 set at the start survives beside 0x06.
    EXPECT_EQ(m.input_config[0] & 0x0F, 0x06 | 0x03);
}

TEST(SettingsRepair, SpeakerRules) {
    // Each row covers positions 0 to 4 of speaker set 1. The rule texts read sizes 0, 1 and 2 as
    // none, small and large, position 3 as the rears and position 4 as the subwoofer.
    struct Case {
        const char* rule;
        int sizes[5];  // set 1
        uint8_t crossovers[5];
        bool derived;  // bit 7 of speaker_set[1]
        int expectedSub;
        int expectedRears;
        uint8_t expectedSubCrossover;
    };
    // With bit 7 set, a front crossover of 160 counts as small and brings in a small subwoofer,
    // while 161 leaves none. A subwoofer crossover of 200 or 170 is kept only with a subwoofer
    // present and, when not derived, no small speaker. Otherwise it is cut to 160.
    const Case cases[] = {
        {"small fronts give a small subwoofer",
         {1, 2, 2, 2, 0},
         {80, 80, 80, 80, 80},
         false,
         1,
         2,
         80},
        {"fronts derived small from crossover",
         {2, 2, 2, 2, 0},
         {160, 80, 80, 80, 80},
         true,
         1,
         2,
         80},
        {"fronts derived large keep the subwoofer",
         {1, 2, 2, 2, 0},
         {161, 80, 80, 80, 80},
         true,
         0,
         2,
         80},
        {"no surrounds: no rears", {2, 2, 0, 2, 2}, {80, 80, 80, 80, 80}, false, 2, 0, 80},
        {"high sub crossover kept: all large, sub",
         {2, 2, 2, 0, 2},
         {80, 80, 80, 80, 200},
         false,
         2,
         0,
         200},
        {"high sub crossover capped: small centre",
         {2, 1, 2, 2, 2},
         {80, 80, 80, 80, 200},
         false,
         2,
         2,
         160},
        {"high sub crossover capped: no sub",
         {2, 2, 2, 2, 0},
         {80, 80, 80, 80, 200},
         false,
         0,
         2,
         160},
        {"derived: kept with a sub", {1, 1, 1, 1, 2}, {200, 80, 80, 80, 170}, true, 2, 1, 170},
        {"derived: capped without a sub",
         {2, 2, 2, 2, 0},
         {200, 200, 200, 200, 170},
         true,
         0,
         2,
         160},
    };
    for (const Case& c : cases) {
        CSettingsModel m;
        qrd::ApplyMainDefaults(m);
        for (int p = 0; p < 5; ++p) {
            qrd::SetSpeakerSize(m, 1, p, c.sizes[p]);
            m.crossover[1][p] = c.crossovers[p];
        }
        // Bit 7 alone selects the derived mode for set 1, and every other bit is cleared.
        m.speaker_set[1] = c.derived ? 0x80 : 0x00;
        // This copy, taken before the repair, is what set 0 is compared against.
        const CSettingsModel before = m;
        qrd::RepairSpeakers(m);
        EXPECT_EQ(qrd::SpeakerSize(m, 1, 4), c.expectedSub) << c.rule;
        EXPECT_EQ(qrd::SpeakerSize(m, 1, 3), c.expectedRears) << c.rule;
        EXPECT_EQ(m.crossover[1][4], c.expectedSubCrossover) << c.rule;
        // Set 0 holds the defaults, which need no repair.
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ(qrd::SpeakerSize(m, 0, p), qrd::SpeakerSize(before, 0, p));
    }
}

}  // namespace
}  // namespace qrdtest
