// The sizes of the flash read-back's windows of reads, worked out independently.
#pragma once

#include <algorithm>
#include <cstddef>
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

}  // namespace qrdtest
