// File access with the system's reason for every failure (missing folder, permissions,
// full disk), so a message always says which file and why.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/ToolFiles.h"

namespace qrdtool {

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

std::string Failure(const char* verb, const std::string& path, int err) {
    if (err == 0) err = EIO;  // a stream error that left no reason
    return std::string("cannot ") + verb + " '" + path + "': " + std::strerror(err);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = Failure("read", path, errno);
        return false;
    }
    std::vector<uint8_t> chunk(kReadChunkBytes);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < chunk.size()) break;
    }
    if (std::ferror(file.get())) {
        // A folder opens for reading on some systems and fails at the first read.
        error = Failure("read", path, errno);
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    UniqueFile file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = Failure("write", path, errno);
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                         std::fflush(file.get()) == 0;
    const int writeErr = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        error = Failure("write", path, written ? errno : writeErr);
        return false;
    }
    return true;
}

int BadUsage(const std::string& message) {
    std::fprintf(stderr, "qrd20-tool: %s (see 'qrd20-tool --help')\n", message.c_str());
    return 2;
}

}  // namespace qrdtool
