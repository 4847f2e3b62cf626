// Moving the unit between its application, loader and debug monitor.
#include <array>

#include "link/DeviceLink.h"
#include "link/LinkCommands.h"
#include "link/LinkMessages.h"

namespace qrd {

namespace {

// Each state change makes up to three attempts. Every attempt probes the unit from the current
// rate index and takes one step toward the goal, so a move through two states, such as debug
// monitor to application to loader, uses more than one attempt.
constexpr int kAttempts = 3;
constexpr uint32_t kRestartIntoLoaderPauseMs = 600;
constexpr uint32_t kLoaderVersionLimitMs = 50;
constexpr uint32_t kDebugStartLoaderLimitMs = 50;
constexpr uint32_t kPrepareExitLimitMs = 35;
constexpr uint32_t kLeaveDebugPauseMs = 1000;

// The loader's "V" reply, two ASCII digits: "2" "1" is version 201. Anything else,
// a missing second digit included, leaves the version unknown (0).
int LoaderVersionFromReply(std::span<const uint8_t, 2> reply) {
    const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    // A leading '0' also reads as unknown, so a known version always lies between 100 and 999.
    if (reply[0] < '1' || reply[0] > '9' || !digit(reply[1])) return 0;
    return 100 * (reply[0] - '0') + (reply[1] - '0');
}

}  // namespace

int CDeviceLink::EnterLoader(std::string& status) {
    OperationScope scope(*this, "EnterLoader");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A probe that finds nothing at any rate uses up an attempt, and the next one probes again
        // from the same index.
        if (!ProbeState(m_baudIndex)) continue;
        switch (m_state) {
            case kStateApplication:
            case kStateEepromProgrammer:
                SendLine(AsBytes(kCmdRestartIntoLoader));
                DelayMs(kRestartIntoLoaderPauseMs);
                // The restart command leaves the unit in its loader, so the next attempt's rate
                // walk begins at index 0.
                m_baudIndex = 0;
                break;
            case kStateLoader: {
                // The version is asked once and kept. Only the reply's first two bytes are read;
                // the third byte stays zero.
                if (m_loaderVersion == 0) {
                    std::array<uint8_t, 3> reply{};
                    SendAndReceive(AsBytes(kCmdLoaderVersion), kLoaderVersionLimitMs, reply, 2);
                    m_loaderVersion = LoaderVersionFromReply(std::span(reply).first<2>());
                }
                Drain();
                // Index 0 is the rate this method leaves the loader at. At any other rate the
                // loader is switched to it, and if that fails the next attempt probes again.
                if (m_baudIndex == 0) return 1;
                if (SetLoaderSpeed(0, status)) return 1;
                break;
            }
            case kStateDebugMonitor:
                SendExpectNl(AsBytes(kCmdDebugStartLoader), kDebugStartLoaderLimitMs);
                m_baudIndex = 0;
                break;
            default:
                break;
        }
    }
    // With the state unknown and the port closed, the next FindDevice starts again from the first
    // port number.
    m_state = kStateUnknown;
    status = kMsgLoaderNotResponding;
    ClosePort();
    return 0;
}

int CDeviceLink::EnterLoaderFast(std::string& status) {
    OperationScope scope(*this, "EnterLoaderFast");
    // The speed change runs only after EnterLoader has the loader at index 0.
    return EnterLoader(status) && SetLoaderSpeed(1, status) ? 1 : 0;
}

int CDeviceLink::ExitLoader(std::string& status, int toDefaultSpeed) {
    OperationScope scope(*this, "ExitLoader");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!ProbeState(m_baudIndex)) continue;
        switch (m_state) {
            case kStateLoader:
                SendExpectCr(AsBytes(kCmdLoaderPrepareExit), kPrepareExitLimitMs);
                SendExpectCrOrClose(AsBytes(kCmdLoaderExit));
                DelayMs(kLoaderExitPauseMs);
                Drain();
                // The next probe tries index 0 first when the caller asks for the default speed or
                // no application rate was ever saved; otherwise it tries the saved rate.
                m_baudIndex =
                    toDefaultSpeed || m_savedBaudIndex == kNoSavedBaudIndex ? 0 : m_savedBaudIndex;
                break;
            case kStateApplication:
            case kStateEepromProgrammer:
                // A running application or EEPROM programmer already counts as out of the loader,
                // so nothing is sent.
                return 1;
            case kStateDebugMonitor:
                SendExpectNl(AsBytes(kCmdLeaveDebugMonitor), kLeaveDebugMonitorLimitMs);
                DelayMs(kLeaveDebugPauseMs);
                if (m_savedBaudIndex != kNoSavedBaudIndex) m_baudIndex = m_savedBaudIndex;
                break;
            default:
                break;
        }
    }
    m_state = kStateUnknown;
    status = kMsgLoaderExitFailed;
    return 0;
}

int CDeviceLink::ExitDebugMode(std::string& status) {
    OperationScope scope(*this, "ExitDebugMode");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!ProbeState(m_baudIndex)) {
            // When nothing answers at any rate, the return command is sent blind at the current
            // rate, and the next attempt probes for the result.
            if (!SendExpectNl(AsBytes(kCmdReturnToApplication), kReturnToApplicationLimitMs))
                SendExpectNl(AsBytes(kCmdReturnToApplicationAlt), kReturnToApplicationLimitMs);
            continue;
        }
        switch (m_state) {
            case kStateDebugMonitor:
                SendExpectNl(AsBytes(kCmdLeaveDebugMonitor), kLeaveDebugMonitorLimitMs);
                DelayMs(kAfterLeaveDebugMonitorMs);
                if (m_savedBaudIndex != kNoSavedBaudIndex) m_baudIndex = m_savedBaudIndex;
                break;
            case kStateApplication:
            case kStateEepromProgrammer:
                return 1;
            case kStateLoader:
                SendExpectCrOrClose(AsBytes(kCmdLoaderExit));
                DelayMs(kLoaderExitPauseMs);
                break;
            default:
                break;
        }
    }
    // The state is left as it was, and the port is closed.
    status = kMsgDebugExitFailed;
    ClosePort();
    return 0;
}

}  // namespace qrd
