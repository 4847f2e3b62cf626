// The running code's answer to the flash checksum query.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qrd {

struct ChecksumReply {
    bool hasLabel = false;          // "Checksum:" was found
    std::optional<uint16_t> value;  // low 16 bits of the number after it, when there is one
};

// Reads the label and then a hexadecimal number as "%9s%x" would (white space, an optional
// sign and "0x" allowed before the digits), for any length of number and without overrun.
ChecksumReply ParseChecksumReply(std::string_view reply);

}  // namespace qrd
