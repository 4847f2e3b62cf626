// Reading the programmed flash back through the loader and comparing it with the image.
#pragma once

#include "link/DeviceLink.h"
#include "link/Progress.h"

namespace qrd {

// Reads of one word sent in the first window, and in the largest.
inline constexpr int kFirstReadWindow = 2;
inline constexpr int kLargestReadWindow = 64;

// Reads words [0, words) from address 0 (the loader advances by itself). 'R' reads only
// and takes no argument, so the reads go in windows of several in one write, the window
// doubling while each one brings exactly its replies and every word matches. The first
// window that does not: once the line has been quiet for a reply's limit, the address is
// set back to the window's first word and the rest is read one word at a time, a word
// that does not match read again from its own address. The progress position is
// firstPos plus the page being read. Returns the count of words accepted before the
// first that was not.
int ReadBackFlashWords(CDeviceLink& link, FlashImage image, int words, IProgress& progress,
                       int firstPos);

}  // namespace qrd
