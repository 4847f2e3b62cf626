#include <windows.h>

#include "platform/AtomicFile.h"

namespace qrd {

int WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                        std::string& error) {
    std::filesystem::path partial = path;
    partial += ".partial";
    HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create " + partial.string();
        return 0;
    }
    bool ok = true;
    while (ok && !bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() > 0x10000000 ? 0x10000000 : bytes.size());
        ok = ::WriteFile(file, bytes.data(), chunk, &written, nullptr) && written > 0;
        if (ok) bytes = bytes.subspan(written);
    }
    ok = ok && ::FlushFileBuffers(file);
    ::CloseHandle(file);
    if (!ok) {
        error = "cannot write " + partial.string();
        ::DeleteFileW(partial.c_str());
        return 0;
    }
    if (!::MoveFileExW(partial.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + partial.string();
        ::DeleteFileW(partial.c_str());
        return 0;
    }
    return 1;
}

}  // namespace qrd
