// The link's two time-out sets, in the five values of the Windows COMMTIMEOUTS
// record (milliseconds). The Win32 port installs them as they are; the POSIX
// port reproduces their meaning with poll().
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/SerialPort.h"

namespace qrd {

// ReadIntervalTimeout value that, with zero read multiplier and constant, makes a
// read return at once with whatever has arrived.
inline constexpr uint32_t kReadReturnAtOnce = 0xFFFFFFFFu;

struct TimeoutValues {
    uint32_t readInterval;     // longest gap after a received byte
    uint32_t readMultiplier;   // per byte asked for
    uint32_t readConstant;     // added once per read
    uint32_t writeMultiplier;  // per byte written
    uint32_t writeConstant;    // added once per write

    constexpr bool ReturnsAtOnce() const {
        return readInterval == kReadReturnAtOnce && readMultiplier == 0 && readConstant == 0;
    }
    constexpr uint32_t ReadTotalMs(size_t bytes) const {
        return readConstant + readMultiplier * static_cast<uint32_t>(bytes);
    }
    // Zero means "no write limit" in the Windows record.
    constexpr uint32_t WriteTotalMs(size_t bytes) const {
        return writeConstant + writeMultiplier * static_cast<uint32_t>(bytes);
    }
};

inline constexpr TimeoutValues kNormalTimeouts = {1, 1, 5, 1, 5};
inline constexpr TimeoutValues kNonBlockingTimeouts = {kReadReturnAtOnce, 0, 0, 0, 0};

constexpr const TimeoutValues& TimeoutValuesOf(TimeoutSet set) {
    return set == TimeoutSet::NonBlocking ? kNonBlockingTimeouts : kNormalTimeouts;
}

}  // namespace qrd
