// A decoder for the packed format, written from the format's description so the
// packer's output can be checked independently of the packer's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qrdtest {

struct UnpackResult {
    std::vector<uint8_t> bytes;
    size_t streamBits = 0;    // bits the items used
    bool paddingZero = true;  // every bit after them is zero
};

// Decodes one packed block; nullopt when the stream is malformed or runs short.
std::optional<UnpackResult> Unpack(std::span<const uint8_t> packed);

}  // namespace qrdtest
