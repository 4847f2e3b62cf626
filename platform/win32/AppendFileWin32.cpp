#include <windows.h>

#include "platform/AppendFile.h"

namespace qrd {

namespace {

// The lock is taken on one byte far beyond any history file's end: writers wait for
// each other while readers, which a lock on the data itself would turn away, read on.
constexpr DWORD kLockOffsetHigh = 0x40000000;

class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle() {
        if (IsValid()) ::CloseHandle(m_handle);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

}  // namespace

int AppendLineToFile(const std::filesystem::path& path, std::string_view line, std::string& error) {
    auto fail = [&](const char* what) {
        error = std::string(what) + " " + path.string() + " (error " +
                std::to_string(::GetLastError()) + ")";
        return 0;
    };
    // Append access without write access: every write goes to the end of the file.
    CHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return fail("cannot open");
    OVERLAPPED lockAt{};
    lockAt.OffsetHigh = kLockOffsetHigh;
    // Held until the handle closes; another installer's append waits here.
    if (!::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt))
        return fail("cannot lock");
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) return fail("cannot examine");
    std::string bytes;
    bytes.reserve(line.size() + 2);
    if (size.QuadPart > 0) {
        const ULONGLONG lastAt = static_cast<ULONGLONG>(size.QuadPart - 1);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(lastAt);
        at.OffsetHigh = static_cast<DWORD>(lastAt >> 32);
        char last = '\n';
        DWORD read = 0;
        if (!::ReadFile(file.Get(), &last, 1, &read, &at) || read != 1) return fail("cannot read");
        if (last != '\n') bytes += '\n';
    }
    bytes.append(line);
    bytes += '\n';
    // Where an append-only handle writes anyway; said for systems that might not.
    ::SetFilePointerEx(file.Get(), LARGE_INTEGER{}, nullptr, FILE_END);
    DWORD written = 0;
    if (!::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written != bytes.size())
        return fail("cannot write");
    ::FlushFileBuffers(file.Get());
    ::UnlockFileEx(file.Get(), 0, 1, 0, &lockAt);
    return 1;
}

}  // namespace qrd
