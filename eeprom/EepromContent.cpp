// Access to the carried content EEPROM items and their figures for qrd20-tool.
#include "eeprom/EepromContent.h"

#include <numeric>

#include "eeprom/BlockPacker.h"
#include "eeprom/EepromContentTable.h"
#include "link/DeviceLink.h"

namespace qrd {

// The enum value indexes the table directly, so the table rows must stay in enum order.
std::span<const uint8_t> GetEepromItem(EepromItemId id) {
    const EepromItemEntry& entry = EepromItemEntryOf(id);
    return {entry.bytes, entry.size};
}

bool EepromContentIsStandIn() { return eepromdata::kStandIn; }

namespace {

PayloadItem MakePayloadItem(const EepromItemEntry& entry) {
    const std::span<const uint8_t> bytes = GetEepromItem(entry.id);
    // Starts as the raw size; for a packed entry PackQuiet overwrites it with the packed length,
    // or with 0 when the block is refused.
    int programmed = static_cast<int>(bytes.size());
    if (entry.packed) {
        std::vector<uint8_t> out(BlockPacker::MaxPackedBytes(bytes.size()));
        int peakMem = 0;
        BlockPacker::PackQuiet(bytes, out, bytes.size(), programmed, BlockPacker::kInstallerLevel,
                               peakMem);
    }
    // The sum covers the bytes as carried, not the packed form, and wraps modulo 65536.
    const uint16_t sum = static_cast<uint16_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
    // Rounds up, so a partly filled last page counts as a whole page.
    return {entry.name,
            entry.role,
            bytes,
            (programmed + kEepromPageBytes - 1) / kEepromPageBytes,
            programmed,
            sum,
            EepromContentIsStandIn()};
}

}  // namespace

// The list is built once, on the first call; C++ guarantees that static initialisation runs only
// once even with concurrent callers. Each call returns a copy.
std::vector<PayloadItem> EepromPayloadItems() {
    // Packing takes a few milliseconds; the figures never change during a run.
    static const std::vector<PayloadItem> items = [] {
        std::vector<PayloadItem> list;
        for (const EepromItemEntry& entry : kEepromItemTable)
            list.push_back(MakePayloadItem(entry));
        return list;
    }();
    return items;
}

}  // namespace qrd
