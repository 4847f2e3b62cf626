/*
 * Turns a press's final status line into its outcome; any line not matched as done, not found or
 * settings-unknown counts as failed.
 */
#include "app/PressOutcome.h"

#include "app/InstallSequence.h"

namespace qrd {

PressOutcome OutcomeOf(const std::string& finalStatus) {
    if (finalStatus == kStatusComplete || finalStatus == kStatusUpToDate) return PressOutcome::Done;
    if (finalStatus == kStatusNotFound) return PressOutcome::NotFound;
    if (finalStatus.starts_with(kStatusSettingsUnknownPrefix)) return PressOutcome::SettingsUnknown;
    return PressOutcome::Failed;
}

}  // namespace qrd
