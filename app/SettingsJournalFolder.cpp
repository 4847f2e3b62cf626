/*
 * Gathers journal files from one or more folders, loads each one, and keeps the intact ones sorted
 * with the newest reading first. It also creates and rewrites journal files. Creation goes through
 * CreateTimestampedFile, so journals get the same fresh-name search and sudo hand-over as backups.
 * Updates replace a known path atomically and hand it over again.
 */
#include "app/SettingsJournalFolder.h"

#include <algorithm>
#include <system_error>

#include "app/SettingsBackup.h"
#include "platform/AtomicFile.h"

namespace qrd {

std::vector<JournalFile> ListJournals(const std::vector<std::filesystem::path>& folders,
                                      std::vector<std::string>& refusals) {
    std::vector<JournalFile> found;
    for (const std::filesystem::path& folder : folders) {
        // Empty paths are skipped, such as AccountDataFolder's result when not under sudo.
        if (folder.empty()) continue;
        std::error_code ec;
        // A folder that cannot be opened, or an error during iteration, just ends that folder
        // without adding a refusal.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::filesystem::path& path = it->path();
            if (path.extension() != kJournalExtension) continue;
            JournalFile file{path, {}};
            std::string message;
            if (!LoadJournalFile(path, file.journal, message)) {
                refusals.push_back(message);
                continue;
            }
            found.push_back(std::move(file));
        }
    }
    // Newest reading first.
    std::sort(found.begin(), found.end(), [](const JournalFile& a, const JournalFile& b) {
        if (a.journal.readTimeMs != b.journal.readTimeMs)
            return a.journal.readTimeMs > b.journal.readTimeMs;
        // Equal read times fall back to the file name, descending, so the order never depends on
        // which folder was listed first.
        return a.path.filename().string() > b.path.filename().string();
    });
    // Sorts all of refusals, including entries the caller put there before, so the messages do not
    // follow directory iteration order.
    std::sort(refusals.begin(), refusals.end());
    return found;
}

std::vector<JournalFile> ListUnfinishedJournals(const std::filesystem::path& folder,
                                                std::vector<std::string>& refusals) {
    std::vector<JournalFile> found = ListJournals({folder}, refusals);
    // Finished journals are removed after sorting, so the rest stay newest first.
    std::erase_if(found, [](const JournalFile& file) { return file.journal.Finished(); });
    return found;
}

int CreateJournalFile(const std::filesystem::path& folder, const SettingsJournal& journal,
                      std::filesystem::path& path, std::string& error) {
    return CreateTimestampedFile(folder, "qrd20-settings-", kJournalExtension,
                                 EncodeJournal(journal), path, error);
}

int UpdateJournalFile(const std::filesystem::path& path, const SettingsJournal& journal,
                      std::string& error) {
    if (!WriteFileAtomically(path, EncodeJournal(journal), error)) return 0;
    // The replaced file is handed over again after each write, not only when it is created.
    HandToInvokingUser(path);
    return 1;
}

}  // namespace qrd
