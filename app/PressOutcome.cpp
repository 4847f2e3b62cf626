#include "app/PressOutcome.h"

#include "app/InstallSequence.h"

namespace qrd {

int ExitStatusFor(const std::string& finalStatus) {
    if (finalStatus == kStatusComplete || finalStatus == kStatusUpToDate) return kExitDone;
    if (finalStatus == kStatusNotFound) return kExitNotFound;
    if (finalStatus.starts_with(kStatusSettingsUnknownPrefix)) return kExitSettingsUnknown;
    return kExitFailed;
}

}  // namespace qrd
