// Settings records as units in the field hold them, one per record generation.
#pragma once

#include <cstdint>
#include <vector>

namespace qrdsim {

// Oldest generation: old main and preset blocks (version 5), old input processing
// and old system blocks, 16-bit fields and checksums high byte first.
std::vector<uint8_t> MakeOldestGenerationRecord();
// Later generation in earlier block versions (main 12, input processing 11, level 2),
// little-endian.
std::vector<uint8_t> MakeLaterGenerationRecord();
// The layout the current main code writes (every block in its newest version).
std::vector<uint8_t> MakeCurrentRecord();

}  // namespace qrdsim
