/*
 * Finds the per-user folder for settings backups and journals, and writes new files there under
 * names no file has yet. When the process runs as root through sudo, the invoking user's home
 * folder is used first, and each file or folder created inside that home is given to that user
 * with chown. Otherwise the folder comes from the process's own environment. CreateTimestampedFile
 * creates the folder, hands it over, then tries up to kMaxNameTries names with
 * CreateFileAtomically until one is new. WriteSettingsBackup is that same path for a settings
 * buffer.
 */
#include "app/SettingsBackup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/AtomicFile.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace qrd {

namespace {

constexpr const char* kFolderName = "qrd20-installer";
constexpr int kMaxNameTries = 100;

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset, so an empty HOME never becomes the root
    // of a relative path.
    return value && *value ? value : nullptr;
}

std::string TimestampNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    // The format gives 15 characters plus the terminator, well within the 32-byte buffer, in local
    // time.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::filesystem::path OwnDataFolder(std::string& error) {
#ifdef _WIN32
    if (const char* appData = NonEmptyEnv("APPDATA"))
        return std::filesystem::path(appData) / kFolderName;
    error = "APPDATA is not set";
#else
    if (const char* dataHome = NonEmptyEnv("XDG_DATA_HOME"))
        return std::filesystem::path(dataHome) / kFolderName;
    if (const char* home = NonEmptyEnv("HOME"))
        return std::filesystem::path(home) / ".local" / "share" / kFolderName;
    error = "neither XDG_DATA_HOME nor HOME is set";
#endif
    // An empty path means failure, and error is set only on this path.
    return {};
}

#ifndef _WIN32
// The account that ran sudo, when this process is root through sudo.
const passwd* InvokingUser() {
    const char* user = NonEmptyEnv("SUDO_USER");
    // All three must hold: effective uid 0, SUDO_USER set and SUDO_UID set. A plain root shell
    // without sudo gets nullptr.
    if (::geteuid() != 0 || !user || !NonEmptyEnv("SUDO_UID")) return nullptr;
    const passwd* entry = ::getpwnam(user);
    // An account with uid 0, or with no home directory, yields nullptr, so nothing is handed to
    // root and no path is built on an empty home.
    return entry && entry->pw_uid != 0 && entry->pw_dir && *entry->pw_dir ? entry : nullptr;
}
#endif

std::filesystem::path InvokingUserFolder() {
#ifndef _WIN32
    if (const passwd* user = InvokingUser())
        return std::filesystem::path(user->pw_dir) / ".local" / "share" / kFolderName;
#endif
    return {};
}

}  // namespace

std::filesystem::path DefaultBackupFolder(std::string& error) {
    std::filesystem::path folder = InvokingUserFolder();
    // The invoking user's folder wins over root's own, and error is written only when falling
    // back.
    return folder.empty() ? OwnDataFolder(error) : folder;
}

std::filesystem::path AccountDataFolder() {
    // Returns root's own folder only under sudo, when the default is the invoking user's. Its
    // error is dropped, so a missing environment simply gives an empty path.
    if (InvokingUserFolder().empty()) return {};
    std::string error;
    return OwnDataFolder(error);
}

void HandToInvokingUser(const std::filesystem::path& path) {
#ifndef _WIN32
    const passwd* user = InvokingUser();
    if (!user) return;
    const std::filesystem::path home(user->pw_dir);
    // Only what lies in the user's own home; the folders above it stay as they are.
    for (std::filesystem::path p = path; p.has_relative_path() && p != home; p = p.parent_path()) {
        // std::mismatch checks that home is a component-wise prefix of p; a path outside home
        // returns before any chown. For example, with home /home/u and path
        // /home/u/.local/share/x, the loop chowns x, share and .local, then stops at home.
        if (std::mismatch(home.begin(), home.end(), p.begin(), p.end()).first != home.end()) return;
        // The chown result is ignored, so a failed hand-over never fails the write.
        [[maybe_unused]] const int ignored = ::chown(p.c_str(), user->pw_uid, user->pw_gid);
    }
#else
    (void)path;
#endif
}

int CreateTimestampedFile(const std::filesystem::path& folder, const std::string& prefix,
                          const std::string& extension, std::span<const uint8_t> bytes,
                          std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    // create_directories also succeeds when the folder already exists.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return 0;
    }
    // The folder is handed over before any file goes in, so its created parents inside home belong
    // to the user too.
    HandToInvokingUser(folder);
    const std::string stem = prefix + TimestampNow();
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::filesystem::path candidate =
            folder / (n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension);
        // Exists moves on to the next number. Failed ends the search at once, leaving error as
        // CreateFileAtomically set it.
        switch (CreateFileAtomically(candidate, bytes, error)) {
            case CreateResult::Created:
                HandToInvokingUser(candidate);
                path = candidate;
                return 1;
            case CreateResult::Exists:
                continue;
            case CreateResult::Failed:
                return 0;
        }
    }
    // Reached only when every one of the kMaxNameTries names already exists.
    error = "no free file name in " + folder.string();
    return 0;
}

int WriteSettingsBackup(const std::filesystem::path& folder, const SettingsBuffer& settings,
                        std::filesystem::path& path, std::string& error) {
    return CreateTimestampedFile(folder, "qrd20-settings-", ".bin", settings, path, error);
}

}  // namespace qrd
