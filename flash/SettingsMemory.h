// CSettingsMemory: the unit's settings memory (its EEPROM of user settings) read and
// written through the loader, one byte per exchange, every byte confirmed by reading it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/DeviceLink.h"
#include "link/Progress.h"
#include "unit/UnitTypes.h"

namespace qrd {

class CSettingsMemory {
public:
    explicit CSettingsMemory(CDeviceLink& link) : m_link(link) {}

    int ReadSettings(std::string& status, IProgress& progress, SettingsBuffer& oldSettings);
    int WriteSettings(std::string& status, IProgress& progress, const SettingsBuffer& newSettings);
    // Chooses the record to write from the settings memory as the write session read it
    // (its first `known` bytes); nullptr writes nothing. Only bytes that differ are written.
    using SettingsChoice =
        std::function<const SettingsBuffer*(const SettingsBuffer& unit, int known)>;
    int WriteSettings(std::string& status, IProgress& progress, const SettingsChoice& choose,
                      int& bytesWritten);
    // The same inside a loader session that is already open (no opening, closing or restart).
    int WriteSettingsInSession(IProgress& progress, const SettingsChoice& choose,
                               int& bytesWritten);

private:
    // One settings byte written and read back, in up to seven attempts.
    bool WriteSettingsByte(int address, uint8_t value);
    // One settings byte read until two reads in a row agree, in up to seven attempts.
    bool ReadSettingsByte(int address, uint8_t& value);

    CDeviceLink& m_link;
};

}  // namespace qrd
