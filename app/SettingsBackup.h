// A copy of the settings read from the unit, kept on the PC in case the unit
// loses them before the new record is written.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "link/DeviceLink.h"

namespace qrd {

// $XDG_DATA_HOME/qrd20-installer, else ~/.local/share/qrd20-installer (%APPDATA%\qrd20-installer
// on Windows). Run through sudo, the invoking user's folder, where an earlier run without
// sudo kept its journals. Empty, with error set, when none of these can be determined.
std::filesystem::path DefaultBackupFolder(std::string& error);

// Run through sudo: the account's own data folder, which is looked in as well; else empty.
std::filesystem::path AccountDataFolder();

// Run through sudo, a file or folder created in the invoking user's folder is handed to
// that user, so that later runs without sudo can update it. Elsewhere nothing happens.
void HandToInvokingUser(const std::filesystem::path& path);

// Creates a new file in folder (created when missing) under a name no file has yet:
// prefix, the local time, a numbered suffix when needed, extension. Exclusive, so two
// installers never take the same name. 1 with path set, or 0 with error set.
int CreateTimestampedFile(const std::filesystem::path& folder, const std::string& prefix,
                          const std::string& extension, std::span<const uint8_t> bytes,
                          std::filesystem::path& path, std::string& error);

// Writes the 4096 bytes to a new, timestamped file in folder (created when missing);
// a name already taken gets a numbered suffix. 1 with path set, or 0 with error set.
int WriteSettingsBackup(const std::filesystem::path& folder, const SettingsBuffer& settings,
                        std::filesystem::path& path, std::string& error);

}  // namespace qrd
