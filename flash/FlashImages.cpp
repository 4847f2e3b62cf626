// The carried images, the rule that picks one, and their listing.
#include "flash/FlashImageData.h"
#include "flash/FlashImageTable.h"
#include "flash/FlashPayload.h"

namespace qrd {

namespace {

// A QRD 20 with a BT3 board and loader version 199 gets the plain main image; from 200 on, it gets
// main-bt3.
constexpr int kMinLoaderForBt3Main = 200;

}  // namespace

FlashImage GetFlashImage(FlashImageId id) {
    // Indexed by the enum's value, so the order must match FlashImageId's declaration. Each view
    // spans kFlashImageBytes, leaving the block's closing zero outside it.
    static constexpr const unsigned char* kBlocks[] = {
        flashdata::kMain, flashdata::kMainBt3, flashdata::kEeprogBt3, flashdata::kEeprogBt4};
    return FlashImage(kBlocks[static_cast<size_t>(id)], kFlashImageBytes);
}

bool FlashPayloadIsStandIn() { return flashdata::kStandIn; }

FlashImage SelectFlashImage(const CUnitIdentity& unit, FlashImageKind kind) {
    // The programmer image depends on the board alone: kDspBoardBt4 picks eeprog-bt4, and every
    // other board value, an unknown one included, picks eeprog-bt3.
    if (kind == FlashImageKind::EepromProgrammer) {
        return GetFlashImage(unit.DspBoard() == kDspBoardBt4 ? FlashImageId::EeprogBt4
                                                             : FlashImageId::EeprogBt3);
    }
    const bool bt3Main = unit.Model() == kModelQrd20 &&
                         unit.LoaderVersion() >= kMinLoaderForBt3Main &&
                         unit.DspBoard() == kDspBoardBt3;
    return GetFlashImage(bt3Main ? FlashImageId::MainBt3 : FlashImageId::Main);
}

std::vector<PayloadItem> FlashPayloadItems() {
    std::vector<PayloadItem> items;
    for (const FlashImageEntry& entry : kFlashImageTable) {
        const FlashImage image = GetFlashImage(entry.id);
        const int words = ProgrammedWords(image);
        // ProgrammedWords returns whole pages, so the division is exact. A last used word at
        // 0xE8E1 gives 466 pages and 119,296 bytes.
        items.push_back({entry.name, entry.role, image, words / kFlashPageWords, 2 * words,
                         ImageChecksum(image), FlashPayloadIsStandIn()});
    }
    return items;
}

}  // namespace qrd
