// Memories of a fresh unit by scenario, and the deterministic stand-in images.
#include "sim/SimMemories.h"

#include <algorithm>
#include <cstring>

#include "sim/SampleRecords.h"

namespace qrdsim {

namespace {

// Builds the flash, settings and content-EEPROM images a unit starts with for each scenario, and
// tells whether a flash image holds the EEPROM programmer. MakeCodeImage fills flash with a table
// of JMP vectors followed by words from a seeded linear congruential generator, so a given seed
// always yields the same image. MakeEepromProgrammerImage then writes text into such an image at
// fixed offsets. MakeScenarioMemories uses each image the options supply unchanged and otherwise
// builds the scenario's default, then clears parts of the settings record and sets its code-valid
// marker. CSimUnit::Boot calls ReadBanner to decide whether the EEPROM programmer starts.
constexpr size_t kVectorEntries = 24;
constexpr uint16_t kJmp = 0x940C;
constexpr size_t kOlderMainLastWord = 0xD3A7;
constexpr size_t kEepromProgLastWord = 0x1958;
constexpr const char* kEepromProgBanners[] = {"QRD 20 EEPROM Prog BT3 v0.90",
                                              "QRD 20 EEPROM Prog BT4 v0.90"};

// Stores value low byte first at bytes 2*word and 2*word+1, so for a kFlashBytes image word must
// be below 65536.
void PutWord(std::vector<uint8_t>& flash, size_t word, uint16_t value) {
    flash[2 * word] = static_cast<uint8_t>(value & 0xFF);
    flash[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

// Vector table of JMP entries, then pseudo-random code words up to lastWord.
std::vector<uint8_t> MakeCodeImage(size_t lastWord, uint32_t seed) {
    std::vector<uint8_t> flash(kFlashBytes, 0xFF);
    // Entry v takes words 2v and 2v+1: the opcode, then its target. For example, v = 3 writes
    // 0x940C at word 6 and 0x6C at word 7.
    for (size_t v = 0; v < kVectorEntries; ++v) {
        PutWord(flash, 2 * v, kJmp);
        PutWord(flash, 2 * v + 1, static_cast<uint16_t>(0x60 + 4 * v));
    }
    uint32_t x = seed;
    // Generated words start right after the 48 vector words and include lastWord itself. Every
    // byte beyond lastWord keeps the 0xFF fill.
    for (size_t w = 2 * kVectorEntries; w <= lastWord; ++w) {
        // The upper 16 bits of the generator state become the word, so two seeds give two
        // different word sequences.
        x = x * 1664525u + 1013904223u;
        PutWord(flash, w, static_cast<uint16_t>(x >> 16));
    }
    return flash;
}

// OldGen and Current have their own versions. Every other scenario gets "2.14", Loader and the
// EEPROM-programmer scenarios included.
const char* AppVersionFor(Scenario scenario) {
    switch (scenario) {
        case Scenario::OldGen:
            return "1.62";
        case Scenario::Current:
            return kCurrentAppVersion;
        default:
            return "2.14";
    }
}

}  // namespace

std::vector<uint8_t> MakeOlderMainImage() { return MakeCodeImage(kOlderMainLastWord, 0x5EED0001); }

std::vector<uint8_t> MakeEepromProgrammerImage(const std::string& banner) {
    std::vector<uint8_t> flash = MakeCodeImage(kEepromProgLastWord, 0x5EED0002);
    const char* date = "Oct 23 2003";
    // The text is copied with its terminating zero: 12 bytes from 0xF7 through 0x102, ending
    // before kBannerOffset (0x10C).
    std::memcpy(&flash[0xF7], date, std::strlen(date) + 1);
    // The banner is cut to 47 bytes so the zero written next still falls inside the 48-byte field
    // that ReadBanner scans. A 60-character banner keeps only its first 47.
    const size_t n = std::min(banner.size(), kBannerMaxLength - 1);
    std::memcpy(&flash[kBannerOffset], banner.data(), n);
    flash[kBannerOffset + n] = 0;
    const char* label = "Checksum: %04X";
    std::memcpy(&flash[0x200], label, std::strlen(label) + 1);
    return flash;
}

std::vector<uint8_t> MakeOlderEepromContent(Dsp dsp) {
    std::vector<uint8_t> eeprom(kEepromBytes);
    // The seed is fixed, so the content is identical on every run.
    uint32_t x = 0xEE5EED;
    for (uint8_t& b : eeprom) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    // Directory page of the older installation: five entries and the board tag.
    uint8_t* dir = &eeprom[(kEepromPages - 1) * kEepromPageBytes];
    // Zeroing the last page (page 511, bytes 65408 to 65535) means the bytes the entries and tag
    // leave untouched read 0, not generator output.
    std::memset(dir, 0, kEepromPageBytes);
    const char* entries = "  8e2a10  e42f00 14a3500 1bf   1 1c0 980";
    std::memcpy(dir, entries, std::strlen(entries));
    // Four bytes are copied: three letters and their zero, at offset 112 of the page. Only
    // Dsp::Bt3_367 gets "BT3"; Dsp366 and None get "BT4".
    std::memcpy(dir + 112, dsp == Dsp::Bt3_367 ? "BT3" : "BT4", 4);
    return eeprom;
}

std::string ReadBanner(const std::vector<uint8_t>& flash) {
    // Returns empty when the image is shorter than 0x10C + 48 = 316 bytes.
    if (flash.size() < kBannerOffset + kBannerMaxLength) return {};
    std::string text;
    for (size_t i = kBannerOffset; i < kBannerOffset + kBannerMaxLength; ++i) {
        // Scanning stops at the first byte outside printable ASCII 0x20 to 0x7E, and zero is one
        // of those.
        if (flash[i] == 0 || flash[i] < 0x20 || flash[i] > 0x7E) break;
        text.push_back(static_cast<char>(flash[i]));
    }
    // Other printable text at the offset, such as generated code words that happen to be
    // printable, counts as no banner.
    return text.find("EEPROM Prog") == std::string::npos ? std::string() : text;
}

SimMemories MakeScenarioMemories(const SimOptions& options) {
    SimMemories mem;
    const Scenario s = options.scenario;
    if (!options.flashImage.empty()) {
        mem.flash = options.flashImage;
    } else if (s == Scenario::EepromProgBt3 || s == Scenario::EepromProgBt4) {
        // Indexing by the bool picks entry 0 (BT3) for EepromProgBt3 and entry 1 (BT4) for
        // EepromProgBt4.
        mem.flash = MakeEepromProgrammerImage(kEepromProgBanners[s == Scenario::EepromProgBt4]);
    } else if (s == Scenario::Loader) {
        mem.flash.assign(kFlashBytes, 0xFF);
    } else {
        mem.flash = MakeOlderMainImage();
    }

    if (!options.settingsImage.empty()) {
        mem.settings = options.settingsImage;
    } else {
        // OldGen takes the oldest record. Current and LaterGenCurrent take the current record.
        // Every other scenario takes the later-generation record.
        switch (s) {
            case Scenario::OldGen:
                mem.settings = MakeOldestGenerationRecord();
                break;
            case Scenario::Current:
            case Scenario::LaterGenCurrent:
                mem.settings = MakeCurrentRecord();
                break;
            default:
                mem.settings = MakeLaterGenerationRecord();
                break;
        }
        // Bytes 0 and 1 are written just below. So only bytes 2 to 15, and everything from
        // kSettingsUnusedFrom (3584) on, are set to 0xFF here.
        std::fill(mem.settings.begin() + 2, mem.settings.begin() + 16, 0xFF);
        std::fill(mem.settings.begin() + kSettingsUnusedFrom, mem.settings.end(), 0xFF);
        // A unit caught during an update has its code-valid marker cleared.
        const uint8_t marker = s == Scenario::Loader ? 0x00 : kCodeValidMarker;
        mem.settings[0] = marker;
        mem.settings[1] = marker;
    }

    // The DSP affects the generated content only through the three-letter tag in the directory
    // page.
    mem.eeprom = options.eepromImage.empty() ? MakeOlderEepromContent(ResolveDsp(options))
                                             : options.eepromImage;
    mem.appVersion = AppVersionFor(s);
    return mem;
}

}  // namespace qrdsim
