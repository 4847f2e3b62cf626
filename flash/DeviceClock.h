// Texts that set the unit's day of week and time of day.
#pragma once

#include <string>

#include "platform/Clock.h"

namespace qrd {
class CDeviceLink;
}

namespace qrd {

// "STD%d\n": 1 for Sunday to 7 for Saturday.
std::string FormatClockDay(const LocalTime& time);
// "STC%H:%M\n" for a 24-hour unit, else "STC%I:%M%p\n" (01 to 12, AM or PM).
std::string FormatClockTime(const LocalTime& time, bool twentyFourHour);

// Sets the unit's clock from the PC's local time (running application); 1 when it took.
int SetDeviceClock(CDeviceLink& link);

}  // namespace qrd
