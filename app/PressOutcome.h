// The outcome of one press, and as a number the console's exit status, which a dialog
// press records in the history the same way.
#pragma once

#include <string>

namespace qrd {

enum class PressOutcome : int {
    Done = 0,
    Failed = 1,
    NotFound = 3,
    // The code went in, the settings were left as found: nothing tells whether they were
    // converted.
    SettingsUnknown = 4,
};

// The outcome of a press that ended with this status line.
PressOutcome OutcomeOf(const std::string& finalStatus);

inline constexpr int ExitStatusOf(PressOutcome outcome) { return static_cast<int>(outcome); }

inline constexpr int kExitDone = ExitStatusOf(PressOutcome::Done);
inline constexpr int kExitFailed = ExitStatusOf(PressOutcome::Failed);
// A command line the console does not take: no press at all.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotFound = ExitStatusOf(PressOutcome::NotFound);
inline constexpr int kExitSettingsUnknown = ExitStatusOf(PressOutcome::SettingsUnknown);

// The exit status of a press that ended with this status line.
inline int ExitStatusFor(const std::string& finalStatus) {
    return ExitStatusOf(OutcomeOf(finalStatus));
}

}  // namespace qrd
