#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

int WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                        std::string& error) {
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        CUniqueFd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd.IsValid()) {
            error = "cannot create " + partial.string() + ": " + std::strerror(errno);
            return 0;
        }
        if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0) {
            error = "cannot write " + partial.string() + ": " + std::strerror(errno);
            ::unlink(partial.c_str());
            return 0;
        }
    }
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + partial.string() + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
        return 0;
    }
    // The rename itself reaches the disk with the folder's entry.
    CUniqueFd folder(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsValid()) ::fsync(folder.Get());
    return 1;
}

}  // namespace qrd
