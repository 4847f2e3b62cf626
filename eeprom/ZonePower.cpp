// Switches the three zones off before the EEPROM is written from the application.
#include <array>

#include "eeprom/EepromCommands.h"
#include "eeprom/EepromProgrammer.h"
#include "link/DeviceLink.h"
#include "link/ReplyText.h"

namespace qrd {

int CEepromProgrammer::SwitchZonesOff() {
    const CDeviceLink::OperationScope scope(m_link, "SwitchZonesOff");
    // Every zone is first told to switch off without waiting on a particular answer; the passes
    // below check the result.
    for (const ZoneCommands& zone : kZones)
        m_link.SendExpectNl(AsBytes(zone.powerOff), kZoneOffLimitMs);
    // Each of up to four passes queries all three zones. A zone still answering "on" gets another
    // off command, and an unreadable reply counts neither way. Success needs all three to report
    // "off" within one pass.
    for (int pass = 0; pass < kZonePasses; ++pass) {
        int off = 0;
        for (const ZoneCommands& zone : kZones) {
            std::array<uint8_t, kZoneQueryReplyBytes + 1> reply{};
            m_link.QueryLine(AsBytes(zone.query), kZoneQueryLimitMs, reply, kZoneQueryReplyBytes);
            if (ReplyContains(reply, zone.onAnswer)) {
                m_link.SendExpectNl(AsBytes(zone.powerOff), kZoneOffAgainLimitMs);
            } else if (ReplyContains(reply, zone.offAnswer)) {
                ++off;
            }
        }
        if (off == static_cast<int>(kZones.size())) return 1;
    }
    return 0;
}

}  // namespace qrd
