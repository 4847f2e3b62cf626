// Conversion of a settings record read from the unit into the layout of the new software.
#pragma once

#include <cstdint>
#include <span>

namespace qrd {

class CSettingsModel;

inline constexpr int kSettingsRecordBytes = 4096;

// Rebuilds newSettings from oldSettings through the settings model, which lives for
// the whole run and keeps its values between conversions. Never reads or writes
// outside the two buffers.
void ConvertSettings(CSettingsModel& model,
                     std::span<const uint8_t, kSettingsRecordBytes> oldSettings,
                     std::span<uint8_t, kSettingsRecordBytes> newSettings);

}  // namespace qrd
