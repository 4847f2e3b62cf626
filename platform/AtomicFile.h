// Files the user keeps (settings backups and journals) are written whole or not at all:
// under a temporary name, flushed to the disk, then renamed over the final name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace qrd {

// Replaces (or creates) path with bytes. 1 on success; 0 with error set, and no
// temporary file left behind, otherwise. The folder must exist.
int WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                        std::string& error);

}  // namespace qrd
