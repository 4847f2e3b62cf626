// The outcome of one press as a number: the console's exit status, which a dialog
// press records in the history the same way.
#pragma once

#include <string>

namespace qrd {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotFound = 3;
// The code went in, the settings were left as found: nothing tells whether they were converted.
inline constexpr int kExitSettingsUnknown = 4;

// The outcome of a press that ended with this status line.
int ExitStatusFor(const std::string& finalStatus);

}  // namespace qrd
