// Access to the carried content EEPROM items and their figures for qrd20-tool.
#include "eeprom/EepromContent.h"

#include <numeric>

#include "eeprom/BlockPacker.h"
#include "eeprom/EepromContentTable.h"
#include "link/DeviceLink.h"

namespace qrd {

std::span<const uint8_t> GetEepromItem(EepromItemId id) {
    const EepromItemSpec& spec = EepromItemSpecOf(id);
    return {spec.bytes, spec.size};
}

bool EepromContentIsStandIn() { return eepromdata::kStandIn; }

namespace {

PayloadItem MakePayloadItem(const EepromItemSpec& spec) {
    const std::span<const uint8_t> bytes = GetEepromItem(spec.id);
    int programmed = static_cast<int>(bytes.size());
    if (spec.packed) {
        std::vector<uint8_t> out(BlockPacker::MaxPackedBytes(bytes.size()));
        int peakMem = 0;
        BlockPacker::PackQuiet(bytes, out, bytes.size(), programmed, BlockPacker::kInstallerLevel,
                               peakMem);
    }
    const uint16_t sum = static_cast<uint16_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
    return {spec.name,
            spec.role,
            bytes,
            (programmed + kEepromPageBytes - 1) / kEepromPageBytes,
            programmed,
            sum,
            EepromContentIsStandIn()};
}

}  // namespace

std::vector<PayloadItem> EepromPayloadItems() {
    // Packing takes a few milliseconds; the figures never change during a run.
    static const std::vector<PayloadItem> items = [] {
        std::vector<PayloadItem> list;
        for (const EepromItemSpec& spec : kEepromItemTable) list.push_back(MakePayloadItem(spec));
        return list;
    }();
    return items;
}

}  // namespace qrd
