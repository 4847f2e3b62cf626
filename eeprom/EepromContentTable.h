// The carried content EEPROM items and the set each board generation receives.
#pragma once

#include <array>
#include <cstddef>

#include "eeprom/EepromContent.h"
#include "eeprom/EepromContentData.h"

namespace qrd {

struct EepromItemEntry {
    EepromItemId id;
    const char* name;  // tool item name; the supplied file is eeprom/content/<name>.bin
    const char* role;
    const unsigned char* bytes;
    size_t size;
    bool packed;  // packed on the way into the unit
};

inline constexpr std::array<EepromItemEntry, 9> kEepromItemTable = {{
    {EepromItemId::TextA, "text-a", "display texts, BT4 board", eepromdata::kTextA, 18090, false},
    {EepromItemId::TextB, "text-b", "display texts, BT3 board", eepromdata::kTextB, 18090, false},
    {EepromItemId::Data1Bt4, "data1-bt4", "DSP data image 1, BT4 board", eepromdata::kData1Bt4,
     11340, false},
    {EepromItemId::Data2Bt4, "data2-bt4", "DSP data image 2, BT4 board", eepromdata::kData2Bt4,
     12843, false},
    {EepromItemId::Data3Bt4, "data3-bt4", "DSP data image 3, BT4 board", eepromdata::kData3Bt4,
     14700, false},
    {EepromItemId::Data1Bt3, "data1-bt3", "DSP data image 1, BT3 board (before packing)",
     eepromdata::kData1Bt3, 24189, true},
    {EepromItemId::Data2Bt3, "data2-bt3", "DSP data image 2, BT3 board (before packing)",
     eepromdata::kData2Bt3, 12690, true},
    {EepromItemId::Data3Bt3, "data3-bt3", "DSP data image 3, BT3 board (before packing)",
     eepromdata::kData3Bt3, 14592, true},
    {EepromItemId::Words, "words", "word image, written high byte first", eepromdata::kWords, 2432,
     false},
}};

inline const EepromItemEntry& EepromItemEntryOf(EepromItemId id) {
    return kEepromItemTable[static_cast<size_t>(id)];
}

inline constexpr int kBoardBt4Code = 6;  // any other board code gets the BT3 set

// One board generation's content, in writing order.
struct EepromContentSet {
    EepromItemId text;
    std::array<EepromItemId, 3> data;
    bool packData;
    const char* boardTag;  // at offset 112 of the directory page
};

inline constexpr EepromContentSet kContentBt4 = {
    EepromItemId::TextA,
    {EepromItemId::Data1Bt4, EepromItemId::Data2Bt4, EepromItemId::Data3Bt4},
    false,
    "BT4"};
inline constexpr EepromContentSet kContentBt3 = {
    EepromItemId::TextB,
    {EepromItemId::Data1Bt3, EepromItemId::Data2Bt3, EepromItemId::Data3Bt3},
    true,
    "BT3"};

inline const EepromContentSet& ContentSetFor(int dspBoard) {
    return dspBoard == kBoardBt4Code ? kContentBt4 : kContentBt3;
}

// The empty fourth entry: one zero byte that only occupies a directory entry and a page.
inline constexpr std::array<unsigned char, 1> kEmptyEntry = {0};

}  // namespace qrd
