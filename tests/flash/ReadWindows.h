// The sizes of the flash read-back's windows of reads, worked out independently.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "flash/FlashReadBack.h"

namespace qrdtest {

// The reads of each write when a read-back of `words` words never falls short: windows
// from the first, doubling up to the largest.
inline std::vector<size_t> ExpectedReadWindows(int words) {
    std::vector<size_t> windows;
    int window = qrd::kFirstReadWindow;
    for (int left = words; left > 0;) {
        windows.push_back(static_cast<size_t>(std::min(window, left)));
        left -= std::min(window, left);
        window = std::min(2 * window, qrd::kLargestReadWindow);
    }
    return windows;
}

// A write of more than one 'R': a window of reads.
inline bool IsReadWindow(const std::vector<uint8_t>& command) {
    return command.size() > 1 &&
           std::all_of(command.begin(), command.end(), [](uint8_t b) { return b == 'R'; });
}

// Commands that begin with the letter; each read of a window counts.
inline int CountLetter(const std::vector<std::vector<uint8_t>>& commands, uint8_t letter) {
    int n = 0;
    for (const std::vector<uint8_t>& c : commands) {
        if (!c.empty() && c[0] == letter) n += IsReadWindow(c) ? static_cast<int>(c.size()) : 1;
    }
    return n;
}

}  // namespace qrdtest
