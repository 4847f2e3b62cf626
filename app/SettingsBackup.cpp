#include "app/SettingsBackup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/AtomicFile.h"

namespace qrd {

namespace {

constexpr const char* kFolderName = "qrd20-installer";
constexpr int kMaxNameTries = 100;

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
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
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

std::filesystem::path DefaultBackupFolder(std::string& error) {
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
    return {};
}

std::filesystem::path NewTimestampedPath(const std::filesystem::path& folder,
                                         const std::string& prefix, const std::string& extension,
                                         std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return {};
    }
    const std::string stem = prefix + TimestampNow();
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::filesystem::path candidate =
            folder / (n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension);
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
    error = "no free file name in " + folder.string();
    return {};
}

int WriteSettingsBackup(const std::filesystem::path& folder, const SettingsBuffer& settings,
                        std::filesystem::path& path, std::string& error) {
    const std::filesystem::path candidate =
        NewTimestampedPath(folder, "qrd20-settings-", ".bin", error);
    if (candidate.empty() || !WriteFileAtomically(candidate, settings, error)) return 0;
    path = candidate;
    return 1;
}

}  // namespace qrd
