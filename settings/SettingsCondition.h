// Whether a settings memory holds a record at all: blank after an erase, torn when a
// write stopped part way, sound otherwise. Says nothing of which code wrote it.
#pragma once

#include <cstdint>
#include <span>

#include "settings/ConvertSettings.h"

namespace qrd {

enum class SettingsCondition {
    Sound,  // every block reads in the record's own generation
    Blank,  // the written range is all 0xFF
    Torn,   // a block reads in neither layout (old and new blocks mixed, or half written)
};

SettingsCondition AssessSettingsMemory(std::span<const uint8_t, kSettingsRecordBytes> record);

}  // namespace qrd
