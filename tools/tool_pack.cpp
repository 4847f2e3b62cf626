// qrd20-tool pack [--level N] IN OUT: packs a file as the installer packs the
// board-5 data images (level 4 unless told), header included.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "eeprom/BlockPacker.h"
#include "tools/ToolCommands.h"

namespace qrdtool {

namespace {

constexpr const char* kUsage = "usage: qrd20-tool pack [--level N] IN OUT\n";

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

int RunPack(const Args& args) {
    int level = qrd::BlockPacker::kInstallerLevel;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--level") {
            if (i + 1 >= args.size() || !ParseLevel(args[i + 1], level)) {
                std::fprintf(stderr, "qrd20-tool pack: --level needs a whole number\n%s", kUsage);
                return 2;
            }
            ++i;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& inName = files[0];
    const std::string& outName = files[1];

    std::ifstream in(inName, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qrd20-tool pack: cannot read %s\n", inName.c_str());
        return 1;
    }
    const std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "qrd20-tool pack: cannot read %s\n", inName.c_str());
        return 1;
    }
    if (block.size() > qrd::BlockPacker::kMaxBlockBytes) {
        std::fprintf(stderr,
                     "qrd20-tool pack: %s holds %zu bytes; the packer takes at most %zu (0x%zx)\n",
                     inName.c_str(), block.size(), qrd::BlockPacker::kMaxBlockBytes,
                     qrd::BlockPacker::kMaxBlockBytes);
        return 1;
    }

    std::vector<uint8_t> packed(qrd::BlockPacker::MaxPackedBytes(block.size()));
    int packedLength = 0;
    if (qrd::BlockPacker::Pack(block, packed, block.size(), packedLength, level) !=
        qrd::BlockPacker::kPacked) {
        std::fprintf(stderr, "qrd20-tool pack: %s was refused by the packer\n", inName.c_str());
        return 1;
    }
    std::ofstream out(outName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()), packedLength);
    out.close();
    if (!out) {
        std::fprintf(stderr, "qrd20-tool pack: cannot write %s\n", outName.c_str());
        return 1;
    }
    std::printf("Packed length: %d (from %zu bytes, level %d)\n", packedLength, block.size(),
                level);
    return 0;
}

}  // namespace qrdtool
