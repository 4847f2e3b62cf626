// Any file handed to show-settings, as a user would hand it a saved backup or journal:
// read, checked and listed, or refused.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/ToolCommands.h"

namespace {

std::string ScratchPath(const char* suffix) {
    return "/tmp/qrd-fuzz-backup-" + std::to_string(::getpid()) + suffix;
}

int ShowFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return -1;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return -1;
    qrdtool::RunShowSettings({path});
    std::remove(path.c_str());
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A backup keeps its settings under any name; a journal is also known by its extension.
    if (ShowFile(ScratchPath(".bin"), data, size) != 0) return -1;
    return ShowFile(ScratchPath(".journal"), data, size);
}
