#include "app/PressOutcome.h"

#include "app/InstallSequence.h"

namespace qrd {

int ExitStatusFor(const std::string& finalStatus) {
    if (finalStatus == kStatusComplete || finalStatus == kStatusUpToDate) return kExitDone;
    if (finalStatus == kStatusNotFound) return kExitNotFound;
    return kExitFailed;
}

}  // namespace qrd
