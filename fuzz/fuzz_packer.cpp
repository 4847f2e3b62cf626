// Any block at any level, packed into room enough and into an output too small. What
// the packer reports packed must unpack, by an independent decoder, to the block.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "eeprom/BlockPacker.h"
#include "testkit/PackedFormat.h"

namespace {

using qrd::BlockPacker;

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int level = input.ConsumeIntegralInRange<int>(-2, 12);
    const size_t shortBy = input.ConsumeIntegralInRange<size_t>(1, 64);
    const std::vector<uint8_t> block = input.ConsumeRemainingBytes<uint8_t>();

    std::vector<uint8_t> roomy(BlockPacker::MaxPackedBytes(block.size()));
    int packedLength = -1;
    int peak = 0;
    const int result =
        BlockPacker::PackQuiet(block, roomy, block.size(), packedLength, level, peak);
    if (result == BlockPacker::kPacked) {
        Check(packedLength > 0 && static_cast<size_t>(packedLength) <= roomy.size());
        const auto unpacked = qrdtest::Unpack(std::span(roomy).first(static_cast<size_t>(packedLength)));
        Check(unpacked.has_value() && unpacked->bytes == block);
    } else {
        Check(result == BlockPacker::kRefused && packedLength == 0);
    }

    // Too small: packed within it, or refused; never a byte past its end (ASan watches).
    const size_t tight = roomy.size() > shortBy ? roomy.size() - shortBy : 0;
    std::vector<uint8_t> small(tight);
    packedLength = -1;
    const int smallResult =
        BlockPacker::PackQuiet(block, small, block.size(), packedLength, level, peak);
    if (smallResult == BlockPacker::kPacked) {
        Check(packedLength > 0 && static_cast<size_t>(packedLength) <= small.size());
    } else {
        Check(smallResult == BlockPacker::kRefused && packedLength == 0);
    }
    return 0;
}
