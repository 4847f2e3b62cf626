// The four carried flash images and the two values derived from an image.
#pragma once

#include <cstdint>
#include <vector>

#include "unit/PayloadItem.h"
#include "unit/UnitIdentity.h"
#include "unit/UnitTypes.h"

namespace qrd {

enum class FlashImageId { Main, MainBt3, EeprogBt3, EeprogBt4 };

// A flash page: 128 words of two bytes.
inline constexpr int kFlashPageWords = 128;
inline constexpr int kFlashImageWords = kFlashImageBytes / 2;

// Image word w, stored low byte first.
inline uint16_t ImageWord(FlashImage image, int w) {
    return static_cast<uint16_t>(image[2 * w] | (image[2 * w + 1] << 8));
}

FlashImage GetFlashImage(FlashImageId id);
// True when the images are generated stand-ins rather than the unit maker's files.
bool FlashPayloadIsStandIn();

// Programmed length in words: whole pages up to the last word that is not 0xFFFF,
// at least one page.
int ProgrammedWords(FlashImage image);
// Sum of all 131,072 bytes, modulo 65536.
uint16_t ImageChecksum(FlashImage image);

// The image the unit takes: main code (the BT3 variant for a QRD 20 with a BT3 board and a
// loader from 200 on) or the EEPROM programmer for its board.
// Which of the carried images a flash operation works on.
enum class FlashImageKind {
    MainCode,
    // The EEPROM programmer, which runs in the flash while the content EEPROM is written.
    EepromProgrammer,
};

FlashImage SelectFlashImage(const CUnitIdentity& unit, FlashImageKind kind);

// The loader leaves for the EEPROM programmer at the default rate (its argument to
// ExitLoader), for the main code at the fast one.
inline int ToDefaultSpeed(FlashImageKind kind) {
    return kind == FlashImageKind::EepromProgrammer ? 1 : 0;
}

// The four images as qrd20-tool lists them (main, main-bt3, eeprog-bt3, eeprog-bt4).
std::vector<PayloadItem> FlashPayloadItems();

}  // namespace qrd
