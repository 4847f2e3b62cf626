// Bit-field access used by every block layout.
#pragma once

#include <cstdint>

namespace qrd {

// The width-bit field of value starting at bit low.
constexpr unsigned GetBits(unsigned value, int low, int width) {
    return (value >> low) & ((1u << width) - 1u);
}

// Replaces the width-bit field of target starting at bit low; other bits stay.
constexpr void SetBits(uint8_t& target, int low, int width, unsigned value) {
    const unsigned mask = ((1u << width) - 1u) << low;
    target = static_cast<uint8_t>((target & ~mask) | ((value << low) & mask));
}

}  // namespace qrd
