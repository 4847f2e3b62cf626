// The carried content of the unit's content EEPROM, one set per DSP board generation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "unit/PayloadItem.h"

namespace qrd {

enum class EepromItemId {
    TextA,  // text image, variant A (board 6, BT4)
    TextB,  // text image, variant B (board 5, BT3)
    Data1Bt4,
    Data2Bt4,
    Data3Bt4,
    Data1Bt3,  // board-5 data images, before packing
    Data2Bt3,
    Data3Bt3,
    Words,  // word image, 1216 words low byte first
};

std::span<const uint8_t> GetEepromItem(EepromItemId id);
bool EepromContentIsStandIn();

// The nine items as qrd20-tool lists them (text-a ... words).
std::vector<PayloadItem> EepromPayloadItems();

}  // namespace qrd
