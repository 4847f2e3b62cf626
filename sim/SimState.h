// The unit's memories and counters kept in a state folder between runs:
// flash.bin, settings.bin, eeprom.bin, unit.txt (fuses, version) and counters.txt.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sim/SimMemories.h"

namespace qrdsim {

using CounterMap = std::map<std::string, uint64_t>;

// Nothing when the folder holds no complete saved unit.
std::optional<SimMemories> LoadMemories(const std::string& dir);
bool SaveMemories(const std::string& dir, const SimMemories& memories);

// counters.txt: one "name value" line per counter.
CounterMap LoadCounters(const std::string& dir);
bool SaveCounters(const std::string& dir, const CounterMap& counters);

}  // namespace qrdsim
