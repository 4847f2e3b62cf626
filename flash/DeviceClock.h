// Texts that set the unit's day of week and time of day.
#pragma once

#include <string>

#include "platform/Clock.h"

namespace qrd {

// "STD%d\n": 1 for Sunday to 7 for Saturday.
std::string FormatClockDay(const LocalTime& time);
// "STC%H:%M\n" for a 24-hour unit, else "STC%I:%M%p\n" (01 to 12, AM or PM).
std::string FormatClockTime(const LocalTime& time, bool twentyFourHour);

}  // namespace qrd
