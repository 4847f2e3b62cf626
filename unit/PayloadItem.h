// One carried item of the unit's software, as qrd20-tool lists and dumps it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qrd {

struct PayloadItem {
    const char* name;                // item name on the tool's command line, e.g. "main"
    const char* role;                // what the item is, in a few words
    std::span<const uint8_t> bytes;  // exactly as embedded
    int pages;                       // pages it occupies when written into the unit
    int programmedBytes;             // bytes it occupies when written
    uint16_t checksum;               // 16-bit sum of all embedded bytes
    bool standIn;                    // generated stand-in rather than supplied content
};

}  // namespace qrd
