// What the taskbar button shows of a press, from the calls the dialog's progress bar
// gets and the press's final status line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/InstallSequence.h"
#include "app/TaskbarProgress.h"

namespace {

using qrd::TaskbarMode;
using qrd::TaskbarShown;

// One call on the model: Start, Range(low, high), Pos(pos), Bar(shown), Finish(status).
struct Step {
    // Kind picks which CTaskbarProgress method the test's switch calls. For Range, a and b hold
    // low and high. For Pos, a holds the position. For Bar, a holds 1 for shown and 0 for hidden.
    enum Kind { Start, Range, Pos, Bar, Finish } kind;
    int a = 0;
    int b = 0;
    std::string status;
};
Step Start() { return {Step::Start, 0, 0, {}}; }
Step Range(int low, int high) { return {Step::Range, low, high, {}}; }
Step Pos(int pos) { return {Step::Pos, pos, 0, {}}; }
// The bool is stored as 1 or 0 in a, and the switch turns it back with a != 0.
Step Bar(bool shown) { return {Step::Bar, shown ? 1 : 0, 0, {}}; }
Step Finish(const char* status) { return {Step::Finish, 0, 0, status}; }

struct TaskbarCase {
    const char* name;
    std::vector<Step> steps;
    TaskbarShown expected;
};
// gtest prints a failing case by its name, not by the raw bytes of the struct.
void PrintTo(const TaskbarCase& c, std::ostream* os) { *os << c.name; }

class TaskbarProgressCases : public ::testing::TestWithParam<TaskbarCase> {};

// The steps are fed to a fresh model in order, and only the final Shown() is checked, so each case
// tests the result of the whole sequence of calls.
TEST_P(TaskbarProgressCases, ShowsTheBarOfTheRunningPress) {
    const TaskbarCase& c = GetParam();
    qrd::CTaskbarProgress progress;
    for (const Step& step : c.steps) {
        switch (step.kind) {
            case Step::Start:
                progress.StartPress();
                break;
            case Step::Range:
                progress.SetRange(step.a, step.b);
                break;
            case Step::Pos:
                progress.SetPos(step.a);
                break;
            case Step::Bar:
                progress.ShowBar(step.a != 0);
                break;
            case Step::Finish:
                progress.FinishPress(step.status);
                break;
        }
    }
    const TaskbarShown shown = progress.Shown();
    // The modes are compared as int so that a failure prints plain numbers for the enum.
    EXPECT_EQ(int(shown.mode), int(c.expected.mode));
    EXPECT_EQ(shown.done, c.expected.done);
    EXPECT_EQ(shown.total, c.expected.total);
}

// A default TaskbarShown is what the cases expect whenever the button shows no progress at all.
constexpr TaskbarShown kNothing{};
// Green and Red build the expected done-of-total in Normal and in Error mode.
TaskbarShown Green(uint64_t done, uint64_t total) { return {TaskbarMode::Normal, done, total}; }
TaskbarShown Red(uint64_t done, uint64_t total) { return {TaskbarMode::Error, done, total}; }

// Range(10, 110) with Pos(35) counts from the range's start, giving 35 - 10 = 25 of 110 - 10 =
// 100. Pos(500) is held at 100 of 100, and Pos(3) gives 0 of 100. In RedOfThisPressOnly the second
// Start forgets the first press's 120 of 200. That press failed at Pos(0) of a 0..50 bar, and the
// expected result is the whole red bar, 1 of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskbarProgressCases,
    ::testing::Values(
        // The dialog shows its empty bar from the start: the button stays plain.
        TaskbarCase{"IdleDialog", {Range(0, 100), Pos(0), Bar(true)}, kNothing},
        TaskbarCase{"FollowsTheBar", {Start(), Range(0, 200), Bar(true), Pos(50)}, Green(50, 200)},
        TaskbarCase{"CountsFromTheRangesStart", {Start(), Range(10, 110), Pos(35)}, Green(25, 100)},
        TaskbarCase{"KeepsWithinTheRange", {Start(), Range(10, 110), Pos(500)}, Green(100, 100)},
        TaskbarCase{"NothingBelowTheRange", {Start(), Range(10, 110), Pos(3)}, Green(0, 100)},
        TaskbarCase{"HiddenBar", {Start(), Range(0, 200), Pos(50), Bar(false)}, kNothing},
        TaskbarCase{"ShownAgainForTheNextStep",
                    {Start(), Range(0, 200), Pos(200), Bar(false), Range(0, 30), Pos(3), Bar(true)},
                    Green(3, 30)},
        TaskbarCase{"EmptyRange", {Start(), Range(0, 0), Bar(true)}, kNothing},
        TaskbarCase{"ClearedWhenUpdated",
                    {Start(), Range(0, 200), Pos(200), Finish(qrd::kStatusComplete)},
                    kNothing},
        TaskbarCase{"ClearedWhenUpToDate",
                    {Start(), Range(0, 200), Pos(120), Finish(qrd::kStatusUpToDate)},
                    kNothing},
        TaskbarCase{
            "RedWhereAPressFailed",
            {Start(), Range(0, 200), Pos(120), Bar(false), Finish(qrd::kStatusEepromFailed)},
            Red(120, 200)},
        // Failed before any bar moved (no unit found): a whole red bar, so it is seen.
        TaskbarCase{"WholeRedWhenNothingMoved", {Start(), Finish(qrd::kStatusNotFound)}, Red(1, 1)},
        TaskbarCase{"RedOfThisPressOnly",
                    {Start(), Range(0, 200), Pos(120), Finish(qrd::kStatusGetFailed), Start(),
                     Range(0, 50), Pos(0), Finish(qrd::kStatusSaveFailed)},
                    Red(1, 1)},
        TaskbarCase{"NextPressClearsTheRed",
                    {Start(), Finish(qrd::kStatusNotFound), Start(), Range(0, 40), Pos(10)},
                    Green(10, 40)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
