// Puts an environment variable back as a test found it, set or unset.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace qrdtest {

class CSavedEnvVar {
public:
    explicit CSavedEnvVar(std::string name) : m_name(std::move(name)) {
        if (const char* value = std::getenv(m_name.c_str())) m_saved = value;
    }
    ~CSavedEnvVar() { Restore(); }
    CSavedEnvVar(const CSavedEnvVar&) = delete;
    CSavedEnvVar& operator=(const CSavedEnvVar&) = delete;

    // Restores now (for a caller that must act on the restored value at once).
    void Restore() {
        if (m_saved) {
            ::setenv(m_name.c_str(), m_saved->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

}  // namespace qrdtest
