// Files the user keeps (settings backups and journals) are written whole or not at all:
// under a temporary name of this process's own, flushed to the disk, then moved to the
// final name.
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

enum class CreateResult { Created, Exists, Failed };

// Creates path with bytes only when no file has that name, also against another process
// creating it at the same moment; Failed sets error. The folder must exist.
CreateResult CreateFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  std::string& error);

}  // namespace qrd
