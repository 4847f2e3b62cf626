// BlockPacker: the short-reach dictionary coder that shrinks the board-5 data
// images before they are written into the content EEPROM. It only packs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qrd {

class BlockPacker {
public:
    static constexpr int kPacked = 0;
    static constexpr int kRefused = 5;
    // Longest block the packer accepts.
    static constexpr size_t kMaxBlockBytes = 0x78800;
    static constexpr int kHeaderBytes = 3;
    static constexpr int kFinalUnitBytes = 4;
    static constexpr int kInstallerLevel = 4;

    // Room the packed form of an n-byte block can take: no item costs more than
    // 10 bits per byte it covers.
    static constexpr size_t MaxPackedBytes(size_t n) {
        return kHeaderBytes + (10 * n + 7) / 8 + kFinalUnitBytes;
    }

    // Packs source[0, length) into output. Returns kPacked with packedLength the
    // bytes written (header included), or kRefused with packedLength 0 for a
    // block above kMaxBlockBytes, a length beyond the source, or an output that
    // turns out too small (nothing is ever written past output's end). Prints the
    // line "Hash Memory: %d\n" on standard output for every packed block.
    static int Pack(std::span<const uint8_t> source, std::span<uint8_t> output, size_t length,
                    int& packedLength, int level);

    // As Pack, but hands the peak node memory to the caller instead of printing it.
    static int PackQuiet(std::span<const uint8_t> source, std::span<uint8_t> output, size_t length,
                         int& packedLength, int level, int& peakMem);

    // "Hash Memory: N", the line Pack prints for a packed block.
    static std::string MemoryLine(int peakMem);

    // Chain limit of a packing level.
    static int ChainLimit(int level);
};

}  // namespace qrd
