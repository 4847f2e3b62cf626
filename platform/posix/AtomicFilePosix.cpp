#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/posix/UniqueFd.h"

namespace qrd {

namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

// Two processes (or two threads) writing the same final name never share a temporary.
std::filesystem::path TemporaryFor(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path partial = path;
    partial += "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".partial";
    return partial;
}

// The bytes under a fresh temporary name, on the disk; empty with error set on failure.
std::filesystem::path WriteTemporary(const std::filesystem::path& path,
                                     std::span<const uint8_t> bytes, std::string& error) {
    const std::filesystem::path partial = TemporaryFor(path);
    CUniqueFd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.IsValid()) {
        error = "cannot create " + partial.string() + ": " + std::strerror(errno);
        return {};
    }
    if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0) {
        error = "cannot write " + partial.string() + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
        return {};
    }
    return partial;
}

// The new name itself reaches the disk with the folder's entry.
void SyncFolder(const std::filesystem::path& path) {
    CUniqueFd folder(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsValid()) ::fsync(folder.Get());
}

}  // namespace

int WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                        std::string& error) {
    const std::filesystem::path partial = WriteTemporary(path, bytes, error);
    if (partial.empty()) return 0;
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + partial.string() + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
        return 0;
    }
    SyncFolder(path);
    return 1;
}

CreateResult CreateFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  std::string& error) {
    const std::filesystem::path partial = WriteTemporary(path, bytes, error);
    if (partial.empty()) return CreateResult::Failed;
    // link() fails when the name is taken: the whole file appears under it, or nothing does.
    const int linked = ::link(partial.c_str(), path.c_str());
    const int linkError = errno;
    ::unlink(partial.c_str());
    if (linked != 0) {
        if (linkError == EEXIST) return CreateResult::Exists;
        error = "cannot create " + path.string() + ": " + std::strerror(linkError);
        return CreateResult::Failed;
    }
    SyncFolder(path);
    return CreateResult::Created;
}

}  // namespace qrd
