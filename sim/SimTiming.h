// Timing model of the unit in realistic mode (all in microseconds). Outside realistic
// mode the unit answers at once and only an injected delay fault holds a reply back.
//
// The model: every byte takes 10 bit times on the wire in both directions (start bit,
// 8 data bits, stop bit); the unit handles one command at a time, so a command that
// arrives while it is busy waits; each command costs kCommandUs before its reply,
// plus the work below where the command does it.
#pragma once

#include <cstdint>

namespace qrdsim {

constexpr uint32_t kCommandUs = 100;             // decode and dispatch of any command
constexpr uint32_t kFlashPageWriteUs = 4500;     // 'm': one 256-byte flash page
constexpr uint32_t kChipEraseUs = 30000;         // 'e': flash (and maybe settings) erase
constexpr uint32_t kSettingsByteWriteUs = 8500;  // 'd': one data-EEPROM byte
constexpr uint32_t kEepromWriteUs = 5000;        // "dew": one write cycle of the content EEPROM
constexpr uint32_t kEepromPageReadUs = 1200;     // "det": 128 bytes over the EEPROM's bus
constexpr uint32_t kBootUs = 300000;             // 'X' / "dx": start of the code in flash
constexpr uint32_t kRestartUs = 100000;          // "Z": restart into the loader

constexpr uint32_t kBitsPerByte = 10;

// Time one byte occupies the line at the given rate.
constexpr uint64_t ByteTimeUs(uint32_t baud) {
    return baud == 0 ? 0 : (uint64_t{kBitsPerByte} * 1000000 + baud - 1) / baud;
}

}  // namespace qrdsim
