// Preset block: tuner presets, new layout (versions 6-13) and old layout (0-5).
#include "settings/BitFields.h"
#include "settings/SettingsBlocks.h"

namespace qrd {
namespace {

// In an FM entry of the old layout this top bit is cleared before the word is taken as a signed
// frequency.
constexpr uint16_t kOldFmIgnoredBit = 0x8000;

// Old presets hold frequencies; the model holds them less their band's base.
uint8_t OldPresetValue(int entry, uint16_t stored) {
    // The value is clamped into the band and then stored as its distance from the band's minimum.
    // A frequency above the maximum gives max - min, and one below the minimum gives 0.
    const bool am = IsAmPreset(entry);
    if (!am) stored &= static_cast<uint16_t>(~kOldFmIgnoredBit);
    const int frequency = static_cast<int16_t>(stored);
    const int min = am ? kAmMin : kFmMin;
    const int max = am ? kAmMax : kFmMax;
    const int clamped = frequency > max ? max : (frequency < min ? min : frequency);
    return static_cast<uint8_t>((clamped - min) & 0xFF);
}

}  // namespace

bool ReadPresetBlock(CBlockCursor& cursor, CSettingsModel& m, size_t offset) {
    cursor.StartBlock(offset);
    const uint8_t version = cursor.GetByte();
    // Versions above kCurrentVersion are refused. Nothing is read from such a block and the model
    // stays untouched.
    if (version > kCurrentVersion) return false;
    // The old layout is one 16-bit word per preset. It sets no preset_mode, so the modes keep
    // whatever the model held.
    if (version <= kLastOldMainVersion) {
        for (int i = 0; i < kPresetCount; ++i) m.preset[i] = OldPresetValue(i, cursor.GetWord());
    } else {
        for (int i = 0; i < kAmPresetCount; ++i) m.preset[i] = cursor.GetByte();
        // In the new layout each preset from kAmPresetCount up has a value byte followed by a mode
        // byte, and only bits 0-1 of the mode are kept.
        for (int i = kAmPresetCount; i < kPresetCount; ++i) {
            m.preset[i] = cursor.GetByte();
            m.preset_mode[i] = static_cast<uint8_t>(GetBits(cursor.GetByte(), 0, 2));
        }
    }
    return cursor.CheckChecksum();
}

void WritePresetBlock(CBlockCursor& cursor, const CSettingsModel& m, size_t offset) {
    cursor.StartBlock(offset);
    // The block is always written at kCurrentVersion in the new layout, so a preset block read in
    // the old layout is written back converted.
    cursor.PutByte(kCurrentVersion);
    for (int i = 0; i < kAmPresetCount; ++i) cursor.PutByte(m.preset[i]);
    for (int i = kAmPresetCount; i < kPresetCount; ++i) {
        cursor.PutByte(m.preset[i]);
        cursor.PutByte(static_cast<uint8_t>(GetBits(m.preset_mode[i], 0, 2)));
    }
    cursor.PutChecksum();
}

}  // namespace qrd
