// A fresh temporary folder, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qrdtest {

struct TempDir {
    std::filesystem::path path;
    // prefix names the folder after its test ("qrd-e2e" makes /tmp/qrd-e2e-XXXXXX).
    explicit TempDir(const char* prefix = "qrd-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace qrdtest
