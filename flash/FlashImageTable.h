// The four carried flash images and the figures that identify the right files.
#pragma once

#include <array>
#include <cstdint>

#include "flash/FlashPayload.h"

namespace qrd {

struct FlashImageEntry {
    FlashImageId id;
    const char* name;   // tool item name; the supplied file is flash/images/<name>.bin
    const char* role;   // what the image is, in a few words
    int lastWordInUse;  // word address of the last word that is not 0xFFFF
    int pages;          // flash pages programmed
    uint16_t checksum;  // sum of all 131,072 bytes, modulo 65536
};

inline constexpr std::array<FlashImageEntry, 4> kFlashImageTable = {{
    {FlashImageId::Main, "main", "main code", 0xE8E1, 466, 0xED3F},
    {FlashImageId::MainBt3, "main-bt3", "main code, QRD 20 with BT3 board, loader 200+", 0xF133,
     483, 0x36F5},
    {FlashImageId::EeprogBt3, "eeprog-bt3", "EEPROM programmer, BT3 board", 0x1958, 51, 0x7782},
    {FlashImageId::EeprogBt4, "eeprog-bt4", "EEPROM programmer, BT4 board", 0x1958, 51, 0x7789},
}};

}  // namespace qrd
