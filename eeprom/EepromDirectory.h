// The directory page (page 511): where each image lies, and the board tag.
#pragma once

#include <array>
#include <cstdint>

#include "unit/UnitTypes.h"

namespace qrd {

inline constexpr int kEepromPages = 512;
inline constexpr int kDirectoryPage = 511;
inline constexpr int kDirectoryEntryBytes = 8;
inline constexpr int kBoardTagOffset = 112;

using DirectoryPage = std::array<uint8_t, kEepromPageBytes>;

// Writes the entry "%4x%4x" of (startPage, length) at pos and advances pos by 8.
// False, with nothing written, when a field needs more than four digits or the
// entry would reach the board tag.
bool PutDirectoryEntry(DirectoryPage& directory, int& pos, int startPage, int length);

// Writes the board tag and its terminating zero at offset 112.
void PutBoardTag(DirectoryPage& directory, const char* tag);

}  // namespace qrd
