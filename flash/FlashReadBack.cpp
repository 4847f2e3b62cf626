// Reading the programmed flash back word by word and comparing it with the image.
#include "flash/FlashReadBack.h"

#include <array>

#include "flash/FlashPayload.h"
#include "flash/LoaderCommands.h"

namespace qrd {

namespace {

constexpr int kWordAttempts = 3;

}  // namespace

int ReadBackFlashWords(CDeviceLink& link, FlashImage image, int words, IProgress& progress,
                       int firstPos) {
    if (!link.SendExpectCr(loader::AddressCommand(0), loader::kVerifyAddressMs)) return 0;
    const uint8_t read[] = {loader::kReadWord};
    for (int i = 0; i < words; ++i) {
        if (i % kFlashPageWords == 0) progress.SetPos(firstPos + i / kFlashPageWords);
        bool accepted = false;
        for (int attempt = 0; attempt < kWordAttempts && !accepted; ++attempt) {
            std::array<uint8_t, 3> reply{};
            accepted = link.SendAndReceive(read, loader::kReadWordMs, reply, 2,
                                           loader::AddressAgain(link, i, loader::kVerifyAddressMs)) &&
                       (reply[0] << 8 | reply[1]) == ImageWord(image, i);
            // A lost or wrong reply may have moved the loader's address: set it back.
            if (!accepted && attempt + 1 < kWordAttempts) {
                link.SendExpectCr(loader::AddressCommand(i), loader::kVerifyAddressMs);
            }
        }
        if (!accepted) return i;
    }
    return words;
}

}  // namespace qrd
