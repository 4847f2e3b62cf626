/*
 * Writes a file so that it appears whole or not at all: the bytes go to a temporary beside the
 * target, named uniquely per process and call, are flushed to disk, and the handle is closed
 * before a move gives them the final name. WriteFileAtomically replaces an existing file, while
 * CreateFileAtomically leaves it in place and answers Exists. On failure the temporary is deleted
 * and error names the file.
 */
#include <windows.h>

#include <atomic>

#include "platform/AtomicFile.h"

namespace qrd {

namespace {

// Two processes (or two threads) writing the same final name never share a temporary.
std::filesystem::path TemporaryFor(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path partial = path;
    // For a.txt, the second call in process 42 gives a.txt.42-2.partial; the atomic counter keeps
    // threads of one process apart.
    partial += "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter) +
               ".partial";
    return partial;
}

// The bytes under a fresh temporary name, on the disk; empty with error set on failure.
std::filesystem::path WriteTemporary(const std::filesystem::path& path,
                                     std::span<const uint8_t> bytes, std::string& error) {
    const std::filesystem::path partial = TemporaryFor(path);
    // CREATE_NEW fails rather than reuse a name already there.
    HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create " + partial.string();
        return {};
    }
    bool ok = true;
    while (ok && !bytes.empty()) {
        DWORD written = 0;
        // Chunks of at most 0x10000000 bytes keep each size within a DWORD.
        const DWORD chunk =
            static_cast<DWORD>(bytes.size() > 0x10000000 ? 0x10000000 : bytes.size());
        // A write that moves nothing counts as failure, so the loop cannot spin.
        ok = ::WriteFile(file, bytes.data(), chunk, &written, nullptr) && written > 0;
        if (ok) bytes = bytes.subspan(written);
    }
    ok = ok && ::FlushFileBuffers(file);
    ::CloseHandle(file);
    if (!ok) {
        error = "cannot write " + partial.string();
        ::DeleteFileW(partial.c_str());
        return {};
    }
    return partial;
}

}  // namespace

int WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                        std::string& error) {
    const std::filesystem::path partial = WriteTemporary(path, bytes, error);
    if (partial.empty()) return 0;
    // With write-through the call returns once the rename itself is on disk.
    if (!::MoveFileExW(partial.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + partial.string();
        ::DeleteFileW(partial.c_str());
        return 0;
    }
    return 1;
}

CreateResult CreateFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  std::string& error) {
    const std::filesystem::path partial = WriteTemporary(path, bytes, error);
    if (partial.empty()) return CreateResult::Failed;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (!::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        ::DeleteFileW(partial.c_str());
        // Both codes mean the final name is taken; the temporary is gone either way.
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return CreateResult::Exists;
        error = "cannot create " + path.string();
        return CreateResult::Failed;
    }
    return CreateResult::Created;
}

}  // namespace qrd
