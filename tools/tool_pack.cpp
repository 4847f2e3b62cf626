// qrd20-tool pack [--level N] IN OUT: packs a file as the installer packs the
// board-5 data images (level 4 unless told), header included.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "eeprom/BlockPacker.h"
#include "tools/ToolCommands.h"
#include "tools/ToolFiles.h"

namespace qrdtool {

namespace {

// Accepts the text only when std::stoi uses all of it: "4" gives 4, while "4x" is refused. Empty
// or out-of-range text throws and is refused as well.
bool ParseLevel(const std::string& text, int& level) {
    try {
        size_t used = 0;
        level = std::stoi(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// "--level" may appear anywhere and takes the next argument as its value; a later one overrides an
// earlier one. Every other argument is a file name, and exactly two are needed.
int RunPack(const Args& args) {
    int level = qrd::BlockPacker::kInstallerLevel;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--level") {
            // Refuses a trailing "--level" with no value as well as a value that is not a whole
            // number.
            if (i + 1 >= args.size() || !ParseLevel(args[i + 1], level))
                return BadUsage("pack: --level needs a whole number");
            // Skips the value that was just consumed so it is not taken as a file name.
            ++i;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) return BadUsage("pack needs IN and OUT: pack [--level N] IN OUT");
    const std::string& inName = files[0];
    const std::string& outName = files[1];

    std::vector<uint8_t> block;
    std::string error;
    if (!ReadWholeFile(inName, block, error)) {
        std::fprintf(stderr, "qrd20-tool pack: %s\n", error.c_str());
        return 1;
    }
    // Oversized input is refused with its size before any packing buffer is allocated.
    if (block.size() > qrd::BlockPacker::kMaxBlockBytes) {
        std::fprintf(stderr,
                     "qrd20-tool pack: %s holds %zu bytes; the packer takes at most %zu (0x%zx)\n",
                     inName.c_str(), block.size(), qrd::BlockPacker::kMaxBlockBytes,
                     qrd::BlockPacker::kMaxBlockBytes);
        return 1;
    }

    // The buffer is sized for the packer's worst case for this input length; only its first
    // packedLength bytes are written out.
    std::vector<uint8_t> packed(qrd::BlockPacker::MaxPackedBytes(block.size()));
    int packedLength = 0;
    // Any result other than kPacked counts as a refusal.
    if (qrd::BlockPacker::Pack(block, packed, block.size(), packedLength, level) !=
        qrd::BlockPacker::kPacked) {
        std::fprintf(stderr, "qrd20-tool pack: %s was refused by the packer\n", inName.c_str());
        return 1;
    }
    if (!WriteWholeFile(outName, std::span(packed).first(static_cast<size_t>(packedLength)),
                        error)) {
        std::fprintf(stderr, "qrd20-tool pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("Packed length: %d (from %zu bytes, level %d)\n", packedLength, block.size(),
                level);
    return 0;
}

}  // namespace qrdtool
