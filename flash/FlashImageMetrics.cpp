// The two values derived from an image: programmed length and checksum.
#include <numeric>

#include "flash/FlashPayload.h"

namespace qrd {

int ProgrammedWords(FlashImage image) {
    int last = -1;
    for (int w = kFlashImageWords - 1; w >= 0; --w) {
        if (ImageWord(image, w) != 0xFFFF) {
            last = w;
            break;
        }
    }
    // An image with nothing in it still takes one page.
    return (last / kFlashPageWords + 1) * kFlashPageWords;
}

uint16_t ImageChecksum(FlashImage image) {
    const uint32_t sum = std::accumulate(image.begin(), image.end(), uint32_t{0});
    return static_cast<uint16_t>(sum & 0xFFFF);
}

}  // namespace qrd
