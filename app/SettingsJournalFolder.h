// The settings journals in the per-user data folder beside the backups.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "settings/SettingsJournal.h"

namespace qrd {

struct JournalFile {
    std::filesystem::path path;
    SettingsJournal journal;
};

// Every intact journal of the folders, finished or not, newest reading first; every
// damaged journal file adds its refusal message (naming the file) to refusals. A missing
// folder holds none.
std::vector<JournalFile> ListJournals(const std::vector<std::filesystem::path>& folders,
                                      std::vector<std::string>& refusals);

// The unfinished ones of folder, newest reading first.
std::vector<JournalFile> ListUnfinishedJournals(const std::filesystem::path& folder,
                                                std::vector<std::string>& refusals);

// Saves a new journal under a fresh name in folder (created when missing), never over
// another installer's. 1 with path set, or 0 with error set.
int CreateJournalFile(const std::filesystem::path& folder, const SettingsJournal& journal,
                      std::filesystem::path& path, std::string& error);

// Replaces the journal at path (its state moved on). 1, or 0 with error set.
int UpdateJournalFile(const std::filesystem::path& path, const SettingsJournal& journal,
                      std::string& error);

}  // namespace qrd
