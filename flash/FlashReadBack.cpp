// Reading the programmed flash back and comparing it with the image: in windows of reads
// while the loader keeps up, else word by word.
#include "flash/FlashReadBack.h"

#include <algorithm>
#include <array>

#include "flash/FlashPayload.h"
#include "flash/LoaderCommands.h"

namespace qrd {

namespace {

constexpr int kWordAttempts = 3;
constexpr size_t kWordBytes = 2;

// One word read alone from the loader's current address i, as many times as it takes.
bool ReadWordAlone(CDeviceLink& link, FlashImage image, int i) {
    const uint8_t read[] = {loader::kReadWord};
    for (int attempt = 0; attempt < kWordAttempts; ++attempt) {
        std::array<uint8_t, kWordBytes + 1> reply{};
        const bool accepted =
            link.SendAndReceive(read, loader::kReadWordMs, reply, kWordBytes,
                                loader::AddressAgain(link, i, loader::kVerifyAddressMs)) &&
            (reply[0] << 8 | reply[1]) == ImageWord(image, i);
        if (accepted) return true;
        // A lost or wrong reply may have moved the loader's address: set it back.
        if (attempt + 1 < kWordAttempts) {
            link.SendExpectCr(loader::AddressCommand(i), loader::kVerifyAddressMs);
        }
    }
    return false;
}

// Words [first, first + count) read in one window: true when exactly their replies came
// and each equals the image.
bool ReadWindow(CDeviceLink& link, FlashImage image, int first, int count) {
    std::array<uint8_t, kWordBytes * kLargestReadWindow + 1> reply{};
    const size_t expected = kWordBytes * static_cast<size_t>(count);
    const size_t received =
        link.SendReadWindow(loader::kReadWord, count, kWordBytes, loader::kReadWordMs, reply);
    if (received != expected) return false;
    for (int k = 0; k < count; ++k) {
        const size_t at = kWordBytes * static_cast<size_t>(k);
        if ((reply[at] << 8 | reply[at + 1]) != ImageWord(image, first + k)) return false;
    }
    return true;
}

}  // namespace

int ReadBackFlashWords(CDeviceLink& link, FlashImage image, int words, IProgress& progress,
                       int firstPos) {
    if (!link.SendExpectCr(loader::AddressCommand(0), loader::kVerifyAddressMs)) return 0;
    int window = kFirstReadWindow;  // 1 from the first window that fell short: word by word
    int shownPage = -1;
    for (int i = 0; i < words;) {
        if (i / kFlashPageWords != shownPage) {
            shownPage = i / kFlashPageWords;
            progress.SetPos(firstPos + shownPage);
        }
        if (window > 1) {
            const int count = std::min(window, words - i);
            if (ReadWindow(link, image, i, count)) {
                i += count;
                window = std::min(2 * window, kLargestReadWindow);
                continue;
            }
            // Replies may still be on their way, and an address command that reached a
            // busy loader could lose its letter and run its address bytes as commands:
            // only a quiet line is given the window's first word again.
            link.AwaitQuietLine(loader::kReadWordMs);
            link.SendExpectCr(loader::AddressCommand(i), loader::kVerifyAddressMs);
            window = 1;
            continue;
        }
        if (!ReadWordAlone(link, image, i)) return i;
        ++i;
    }
    return words;
}

}  // namespace qrd
