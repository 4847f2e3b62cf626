// A readable listing of a settings record, block by block, for support staff and owners.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "settings/ConvertSettings.h"

namespace qrd {

// Generation, then every block of that generation with its offset, version,
// checksum status and the model values it holds.
std::string DescribeSettings(std::span<const uint8_t, kSettingsRecordBytes> record);

}  // namespace qrd
