// Brings the unit into its debug monitor, where the EEPROM commands are served.
#include "link/DeviceLink.h"
#include "link/LinkCommands.h"
#include "link/LinkMessages.h"

namespace qrd {

int CDeviceLink::EnterDebugMode(std::string& status) {
    OperationScope scope(*this, "EnterDebugMode");
    // Each round probes first, so a command sent in one round is judged only by the next round's
    // probe; a failed probe spends a round sending nothing.
    for (int attempt = 0; attempt < kDebugEntryTries; ++attempt) {
        if (!ProbeState(m_baudIndex)) continue;
        switch (m_state) {
            case kStateDebugMonitor:
                return 1;
            case kStateLoader:
                // From the loader only "X" is sent; the monitor command waits for a later round
                // whose probe finds running code.
                SendExpectCrOrClose(AsBytes(kCmdLoaderExit));
                break;
            case kStateApplication:
            case kStateEepromProgrammer:
                SendExpectNl(AsBytes(kCmdEnterDebugMonitor), kEnterDebugLimitMs);
                break;
            default:
                break;
        }
    }
    // Reached also when the last round's command worked, since no probe follows it.
    status = kMsgDebugEntryFailed;
    return 0;
}

}  // namespace qrd
