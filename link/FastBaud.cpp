// Moves the running code (application, EEPROM programmer or debug monitor) and the port
// to the fast rate and confirms that the unit answers there.
#include <array>
#include <cstdio>

#include "link/DeviceLink.h"
#include "link/LinkCommands.h"
#include "link/ReplyText.h"

namespace qrd {

int CDeviceLink::SwitchToFastBaud() {
    OperationScope scope(*this, "SwitchToFastBaud");
    m_baudIndex = m_fastBaudIndex;
    if (m_baudIndex < 0 || m_baudIndex >= static_cast<int>(kBaudTable.size())) {
        ClosePort();
        return 0;
    }
    const size_t index = static_cast<size_t>(m_baudIndex);
    uint32_t current = 0;
    if (!PortGetLineSettings(current)) {
        ClosePort();
        return 0;
    }
    if (current != kBaudTable[index]) {
        std::array<char, kSetRateCommandBytes + 1> command{};
        std::snprintf(command.data(), command.size(), kCmdSetRateFormat, kDeviceRateCodes[index]);
        std::array<uint8_t, kDiscardBytes> discard{};
        size_t received = 0;
        DelayMs(kSetRatePauseMs);
        SendLine(AsBytes({command.data(), kSetRateCommandBytes}));
        DelayMs(kSetRatePauseMs);
        PortRead(discard, received);
        if (!PortSwitchBaud()) {
            ClosePort();
            return 0;
        }
        PortRead(discard, received);
        DelayMs(kSetRatePauseMs);
    }
    bool lastEmpty = true;
    for (int attempt = 0; attempt < kRateConfirmTries; ++attempt) {
        std::array<uint8_t, kRateConfirmReplyBytes + 1> reply{};
        QueryLine(AsBytes(kCmdIdentify), kRateConfirmLimitMs, reply, kRateConfirmReplyBytes);
        lastEmpty = reply[0] == 0;
        if (lastEmpty || ReplyContains(reply, kReplyInvalid)) continue;
        if (ReplyContainsAny(reply, kModelNames)) return 1;
        ClosePort();
        return 0;
    }
    // A unit that answered "Invalid" whenever it answered runs at the new rate.
    if (!lastEmpty) return 1;
    ClosePort();
    return 0;
}

}  // namespace qrd
