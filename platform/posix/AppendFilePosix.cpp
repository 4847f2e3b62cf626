#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AppendFile.h"
#include "platform/posix/UniqueFd.h"

namespace qrd {

int AppendLineToFile(const std::filesystem::path& path, std::string_view line, std::string& error) {
    auto fail = [&](const char* what) {
        error = std::string(what) + " " + path.string() + ": " + std::strerror(errno);
        return 0;
    };
    // Read access only for the last byte; every write goes to the end of the file.
    CUniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.IsValid()) return fail("cannot open");
    // Held until the descriptor closes; another installer's append waits here.
    while (::flock(fd.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) return fail("cannot lock");
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return fail("cannot examine");
    std::string bytes;
    bytes.reserve(line.size() + 2);
    if (info.st_size > 0) {
        char last = '\n';
        if (::pread(fd.Get(), &last, 1, info.st_size - 1) != 1) return fail("cannot read");
        if (last != '\n') bytes += '\n';
    }
    bytes.append(line);
    bytes += '\n';
    ssize_t written = 0;
    do {
        written = ::write(fd.Get(), bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return fail("cannot write");
    if (static_cast<size_t>(written) != bytes.size()) {
        // Readers skip the piece; the next append puts it on a line of its own.
        errno = ENOSPC;
        return fail("cannot write");
    }
    if (::fsync(fd.Get()) != 0) return fail("cannot write");
    return 1;
}

}  // namespace qrd
