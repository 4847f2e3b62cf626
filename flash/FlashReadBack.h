// Reading the programmed flash back through the loader and comparing it with the image.
#pragma once

#include "link/DeviceLink.h"
#include "link/Progress.h"

namespace qrd {

// Reads words [0, words) from address 0 (the loader advances by itself); a word that does
// not match is read again from its own address. The progress position is firstPos plus
// the page being read. Returns the count of words accepted before the first that was not.
int ReadBackFlashWords(CDeviceLink& link, FlashImage image, int words, IProgress& progress,
                       int firstPos);

}  // namespace qrd
