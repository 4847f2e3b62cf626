// The unit's memories: flash program memory, settings memory (the controller's data
// EEPROM), the content EEPROM, fuse bytes, and what its application reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimOptions.h"

namespace qrdsim {

constexpr size_t kFlashBytes = 131072;
constexpr size_t kFlashPageWords = 128;
constexpr size_t kSettingsBytes = 4096;
constexpr size_t kEepromPageBytes = 128;
constexpr size_t kEepromPages = 512;
constexpr size_t kEepromBytes = kEepromPageBytes * kEepromPages;

// Where the EEPROM programmer keeps its banner in flash.
constexpr size_t kBannerOffset = 0x10C;
constexpr size_t kBannerMaxLength = 48;

// Settings-memory bytes 0 and 1 hold this once the flash holds complete code.
constexpr uint8_t kCodeValidMarker = 'v';
// Settings memory from here on belongs to no settings block.
constexpr size_t kSettingsUnusedFrom = 3584;

// Version number the current main code reports.
constexpr const char* kCurrentAppVersion = "2.21";

struct SimMemories {
    std::vector<uint8_t> flash;     // kFlashBytes, words low byte first
    std::vector<uint8_t> settings;  // kSettingsBytes
    std::vector<uint8_t> eeprom;    // kEepromBytes
    uint8_t fuse103 = 0xBE;         // ATmega103 fuse byte as left by the last update
    uint8_t fuseLow = 0xD0;         // ATmega128 fuses as left by the last update
    uint8_t fuseHigh = 0xD9;
    uint8_t fuseExt = 0xFD;
    std::string appVersion;  // number in the application's identification line
};

// The memories a fresh unit of the given options starts with.
SimMemories MakeScenarioMemories(const SimOptions& options);

// Deterministic stand-in flash images.
std::vector<uint8_t> MakeOlderMainImage();
std::vector<uint8_t> MakeEepromProgrammerImage(const std::string& banner);
// Stand-in content EEPROM of an older installation.
std::vector<uint8_t> MakeOlderEepromContent(Dsp dsp);

// The EEPROM programmer's banner when the flash holds one ("... EEPROM Prog ..."), else "".
std::string ReadBanner(const std::vector<uint8_t>& flash);

}  // namespace qrdsim
