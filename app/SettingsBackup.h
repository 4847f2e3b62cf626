// A copy of the settings read from the unit, kept on the PC in case the unit
// loses them before the new record is written.
#pragma once

#include <filesystem>
#include <string>

#include "link/DeviceLink.h"

namespace qrd {

// $XDG_DATA_HOME/qrd20-installer, else ~/.local/share/qrd20-installer (%APPDATA%\qrd20-installer
// on Windows). Empty, with error set, when none of these can be determined.
std::filesystem::path DefaultBackupFolder(std::string& error);

// A file name in folder (created when missing) that no file has yet: prefix, the local
// time, a numbered suffix when needed, extension. Empty, with error set, when none is free.
std::filesystem::path NewTimestampedPath(const std::filesystem::path& folder,
                                         const std::string& prefix, const std::string& extension,
                                         std::string& error);

// Writes the 4096 bytes to a new, timestamped file in folder (created when missing);
// a name already taken gets a numbered suffix. 1 with path set, or 0 with error set.
int WriteSettingsBackup(const std::filesystem::path& folder, const SettingsBuffer& settings,
                        std::filesystem::path& path, std::string& error);

}  // namespace qrd
