// Setting the unit's clock from the PC's local time.
#include "flash/DeviceClock.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "link/DeviceLink.h"

namespace qrd {

namespace {

constexpr std::string_view kFormatQuery = "STF?\n";
constexpr std::string_view kFormatTag = "STF";
constexpr uint32_t kFormatQueryMs = 4000;
constexpr size_t kFormatReplyBytes = 5;
constexpr size_t kFormatCharIndex = 3;  // "STF1": '1' means 24-hour
constexpr uint32_t kSetMs = 500;

}  // namespace

std::string FormatClockDay(const LocalTime& time) {
    char text[16];
    // weekday counts from 0 for Sunday, so Sunday is sent as 1 and Saturday as 7.
    std::snprintf(text, sizeof text, "STD%d\n", time.weekday + 1);
    return text;
}

std::string FormatClockTime(const LocalTime& time, bool twentyFourHour) {
    char text[24];
    if (twentyFourHour) {
        std::snprintf(text, sizeof text, "STC%02d:%02d\n", time.hour, time.minute);
    } else {
        // Hour 0 becomes 12 AM, 12 becomes 12 PM and 13 becomes 01 PM.
        const int hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
        std::snprintf(text, sizeof text, "STC%02d:%02d%s\n", hour12, time.minute,
                      time.hour < 12 ? "AM" : "PM");
    }
    return text;
}

int SetDeviceClock(CDeviceLink& link) {
    const CDeviceLink::OperationScope scope(link, "SetDeviceClock");
    std::array<uint8_t, kFormatReplyBytes + 1> reply{};
    // Without a format answer nothing is set.
    if (!link.QueryLine(AsBytes(kFormatQuery), kFormatQueryMs, reply, kFormatReplyBytes)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(reply.data()), kFormatReplyBytes);
    // The reply is cut at its first zero byte before "STF" is searched for, so bytes after a short
    // reply are ignored.
    if (text.substr(0, text.find('\0')).find(kFormatTag) == std::string_view::npos) return 0;
    // Any character other than '1' at that position selects the 12-hour form.
    const bool twentyFourHour = reply[kFormatCharIndex] == '1';

    // One reading of the clock serves both commands.
    const LocalTime now = link.Clock().Local();
    // The time is sent only after the day command is acknowledged, and the result of the time
    // command is the function's result.
    if (!link.SendExpectNl(AsBytes(FormatClockDay(now)), kSetMs)) return 0;
    return link.SendExpectNl(AsBytes(FormatClockTime(now, twentyFourHour)), kSetMs);
}

}  // namespace qrd
